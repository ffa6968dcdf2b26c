// The simulated sensors behind the simulated central: commands written through the central,
// replies and frames delivered to its notification callback, on the world's virtual clock.
#include "frame_reader.h"

#include <trelvano/ble/central.h>
#include <trelvano/ble/sim.h>
#include <trelvano/ble/sim_sensor.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace trelvano::ble::sim::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Runs the path from a command to its answer: open connects a sensor and subscribes a Log to it,
// write sends command bytes, and advancing the virtual clock lets the firmware work. Notifications
// come back through onNotification into the Log, stamped with virtual time, and the cases pick
// them out by their first byte. Connection events go to a global list, since that callback has no
// context argument. The world and the central are shared by the cases, so the fixture resets the
// world before and after each one.
const std::string kSensorIds[] = {"hci0-C4:7F:0E:21:5A:01", "hci0-C4:7F:0E:21:5A:02",
                                  "hci0-C4:7F:0E:21:5A:03"};

struct Received {
    Micros at;
    std::vector<uint8_t> bytes;
};

// The notifications of one connection, as the central's callback delivers them.
class Log {
public:
    // Copies the bytes, so the record does not depend on the sender's buffer. The stamp is the
    // virtual time of delivery, which lets cases compare arrival times exactly.
    void add(const uint8_t* data, uint32_t length) {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back({world().now(), std::vector<uint8_t>(data, data + length)});
    }
    // Returns copies in order of arrival, so the result stays valid while more notifications are
    // added.
    std::vector<Received> withCode(uint8_t code) const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Received> out;
        for (const Received& r : received_) {
            if (!r.bytes.empty() && r.bytes[0] == code) out.push_back(r);
        }
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Received> received_;
};

// The context is the address of the Log given to subscribe, so that Log must outlive the
// subscription.
void onNotification(void* context, const uint8_t* data, uint32_t length) {
    static_cast<Log*>(context)->add(data, length);
}

std::mutex g_connectionMutex;
std::vector<std::pair<DeviceHandle, uint8_t>> g_connectionEvents;

void onConnection(DeviceHandle handle, uint8_t status) {
    std::lock_guard<std::mutex> lock(g_connectionMutex);
    g_connectionEvents.emplace_back(handle, status);
}

class SensorEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        world().reset();
        world().useVirtualClock(true);
        // Cleared after the reset, so that events caused by closing the previous case's
        // connections are dropped as well.
        std::lock_guard<std::mutex> lock(g_connectionMutex);
        g_connectionEvents.clear();
    }
    // No callback reaches this case's logs once it ended.
    void TearDown() override { world().reset(); }

    // The index selects both the sensor and its log; opening the same sensor again appends to the
    // same log. The checks are EXPECT because an ASSERT cannot be used in a function that returns
    // a value.
    DeviceHandle open(int sensor) {
        DeviceHandle handle = central().openDevice(kSensorIds[sensor].c_str(), onConnection);
        EXPECT_NE(handle, nullptr);
        EXPECT_EQ(central().subscribe(handle, kSensorService, kNotifyChar, onNotification, &logs_[sensor]),
                  kStatusOk);
        return handle;
    }
    void write(DeviceHandle handle, const std::vector<uint8_t>& command) {
        ASSERT_EQ(central().writeCharacteristic(handle, kSensorService, kCommandChar, kWriteWithoutResponse,
                                                command.data(), static_cast<uint32_t>(command.size())),
                  kStatusOk);
    }
    bool seenByScan(const std::string& name) {
        ScanRecord records[8];
        // Holds the capacity going in and the number of devices found coming out.
        int count = 8;
        central().enumerateDevices(1000, name.c_str(), records, &count);
        return count > 0;
    }
    std::shared_ptr<SensorFirmware> firmware(int sensor) {
        // Gives null when the firmware is of another type.
        return std::dynamic_pointer_cast<SensorFirmware>(world().firmware(kSensorIds[sensor]));
    }

    Log logs_[3];
};

TEST_F(SensorEndToEnd, EverySensorNamesItsBodyPartAndStreamsOnTime) {
    DeviceHandle handles[3];
    for (int i = 0; i < 3; ++i) handles[i] = open(i);
    const uint8_t parts[] = {0x0B, 0x13, 0x14};
    const Micros start = world().now();
    for (int i = 0; i < 3; ++i) {
        write(handles[i], {0x32});
        write(handles[i], {0x2D, 100, 0x1D, 0x08});
    }
    world().advance(1s);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto body = logs_[i].withCode(0x33);
        ASSERT_EQ(body.size(), 1u);
        EXPECT_THAT(body[0].bytes, ElementsAre(0x33, parts[i]));
        EXPECT_THAT(logs_[i].withCode(0x2E).at(0).bytes, ElementsAre(0x2E, 0x01, 100, 0x1D, 0x08));
        const auto frames = logs_[i].withCode(0x2F);
        ASSERT_EQ(frames.size(), 100u);
        for (size_t k = 0; k < frames.size(); ++k) {
            ASSERT_EQ(frames[k].bytes.size(), 60u);
            // At 100 frames a second, frame 1 arrives 10 ms after the start and frame 100 exactly
            // at 1 s, which still falls inside the advance. Numbers start at 1, hence k + 1.
            ASSERT_EQ(frameNumber(frames[k].bytes), k + 1);
            ASSERT_EQ(frames[k].at, start + (k + 1) * 10ms);
        }
    }
}

TEST_F(SensorEndToEnd, FaultKnobsReachTheRunningSensor) {
    DeviceHandle handle = open(0);
    auto sensor = firmware(0);
    ASSERT_NE(sensor, nullptr);
    sensor->setFaultEvery(FrameFault::Drop, 10);
    write(handle, {0x2D, 100, 0x3F, 0x1E});
    world().advance(1s);
    const auto frames = logs_[0].withCode(0x2F);
    // Frames 10, 20 and so on up to 100 are dropped, which leaves 90. Dropped frames still use up
    // their number, so no received number is a multiple of 10.
    ASSERT_EQ(frames.size(), 90u);
    for (const Received& r : frames) EXPECT_NE(frameNumber(r.bytes) % 10, 0u);
    EXPECT_TRUE(sensor->status().streaming);

    sensor->setResponsiveness(Responsiveness::IgnoreCommands);
    write(handle, {0x32});
    world().advance(100ms);
    // The same request brought a 0x33 answer in the case above; here the sensor must stay silent.
    EXPECT_TRUE(logs_[0].withCode(0x33).empty());
}

TEST_F(SensorEndToEnd, StreamEndsWithTheLastSubscribedLink) {
    DeviceHandle subscribed = open(1);
    // A second link to the same sensor that does not subscribe.
    DeviceHandle other = central().openDevice(kSensorIds[1].c_str(), onConnection);
    ASSERT_NE(other, nullptr);
    write(subscribed, {0x2D, 100, 0x01, 0x00});
    world().advance(100ms);
    central().closeDevice(other);
    world().advance(100ms);
    // Ten frames from each 100 ms: closing the unsubscribed link did not disturb the stream.
    EXPECT_EQ(logs_[1].withCode(0x2F).size(), 20u);
    central().closeDevice(subscribed);
    world().advance(100ms);
    EXPECT_FALSE(firmware(1)->status().streaming);
}

TEST_F(SensorEndToEnd, PowerOffAndRestartDropTheLinkAndTheAdvertising) {
    DeviceHandle handle = open(0);
    write(handle, {0x05, 0x01});
    world().advance(100ms);
    // The reply is delivered before the link goes down.
    EXPECT_THAT(logs_[0].withCode(0x06).at(0).bytes, ElementsAre(0x06, 0x01));
    {
        // The block releases the lock before the calls below. onConnection takes the same mutex,
        // so holding it while the central reports a connection change could deadlock.
        std::lock_guard<std::mutex> lock(g_connectionMutex);
        ASSERT_FALSE(g_connectionEvents.empty());
        EXPECT_EQ(g_connectionEvents.back(), std::make_pair(handle, uint8_t{0}));
    }
    EXPECT_EQ(world().openConnections(kSensorIds[0]), 0);
    EXPECT_FALSE(seenByScan("Sensor_01"));
    world().advance(kPowerOffTime);
    EXPECT_TRUE(seenByScan("Sensor_01"));

    // The old handle's link was dropped, so the sensor is opened anew before the restart command.
    handle = open(0);
    write(handle, {0x05, 0x02});
    world().advance(100ms);
    EXPECT_EQ(world().openConnections(kSensorIds[0]), 0);
    world().advance(kRestartTime);
    EXPECT_TRUE(seenByScan("Sensor_01"));
    EXPECT_NE(central().openDevice(kSensorIds[0].c_str(), onConnection), nullptr);
}

TEST_F(SensorEndToEnd, RecordingUploadsAsRecordFrames) {
    DeviceHandle handle = open(2);
    // Four command bytes followed by the twelve digits as ASCII characters, 16 bytes in all.
    std::vector<uint8_t> record{0x20, 50, 1, 0};
    for (char c : std::string("240318150405")) record.push_back(static_cast<uint8_t>(c));
    write(handle, record);
    world().advance(1s);
    // Taken before the upload request, as the frame times below count from here.
    const Micros requested = world().now();
    write(handle, {0x24});
    world().advance(1s);
    EXPECT_THAT(logs_[2].withCode(0x21).at(0).bytes, ElementsAre(0x21, 0x01));
    const auto answer = logs_[2].withCode(0x25).at(0).bytes;
    ASSERT_EQ(answer.size(), 27u);
    EXPECT_EQ(answer[1], 0x01);
    // The count is in the last four bytes, 23 to 26, of the 27-byte answer. One second of
    // recording at 50 gives 50 frames.
    EXPECT_EQ(u32At(answer, 23), 50u);
    const auto frames = logs_[2].withCode(0x27);
    ASSERT_EQ(frames.size(), 50u);
    EXPECT_EQ(frameNumber(frames.back().bytes), 50u);
    // Upload frames are spaced by a fixed period and the first comes one period after the request,
    // so frame 50 arrives after 50 periods.
    EXPECT_EQ(frames.back().at, requested + 50 * kUploadFramePeriod);
}

}  // namespace
}  // namespace trelvano::ble::sim::test
