// The simulated sensors through the device SDK, as the program's panels and motion-capture
// workers drive them: scan, connect, register for notifications, write commands.
#include "backend_under_test.h"
#include "frame_reader.h"

#include <TrelvanoBle_SDK.h>
#include <trelvano/ble/sim.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace trelvano::ble::sim::test {
namespace {

using namespace std::chrono_literals;
using ble::test::testWorld;
using ::testing::ElementsAre;

// Drives one simulated sensor through the device SDK on a virtual clock. SetUp scans, connects by
// name, looks up the service in the SDK's device table and registers onNotify, which appends each
// notification to a list shared under a mutex. The tests then write a command, advance the world's
// clock and pick notifications by their first byte with delivered().
struct Delivered {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::mutex g_mutex;
std::vector<Delivered> g_delivered;

void onNotify(BLENotifyContext_TypeDef* context, const uint8_t* data, uint32_t length) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Name and bytes are copied here, so a test can read them after the callback has returned.
    g_delivered.push_back({context->name, std::vector<uint8_t>(data, data + length)});
}

void onConnectionChange(void*, uint8_t) {}

std::vector<Delivered> delivered(uint8_t code) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<Delivered> out;
    for (const Delivered& d : g_delivered) {
        // The empty check must come first, because an empty notification has no first byte to
        // compare.
        if (!d.bytes.empty() && d.bytes[0] == code) out.push_back(d);
    }
    return out;
}

class SensorThroughSdk : public ::testing::Test {
protected:
    void SetUp() override {
        testWorld().reset();
        testWorld().useVirtualClock(true);
        QRX_SDK_resetCachedDevice();
        ASSERT_EQ(QRX_SDK_ScanDevice(1000), 0);
        ASSERT_EQ(QRX_SDK_ConnectDeviceByName("Sensor_02", 9, onConnectionChange), 0);
        const BLEDevices_TypeDef* devices = QRX_SDK_getBleDevs();
        for (int d = 0; d < QRX_SDK_MAX_DEVICES; ++d) {
            if (devices[d].valid == 1 && std::strcmp(devices[d].name, "Sensor_02") == 0) device_ = d;
        }
        ASSERT_GE(device_, 0);
        // Service 0x000A holds 0x000C (commands) then 0x000B (notifications).
        const BLEDevices_TypeDef& entry = devices[device_];
        for (int s = 0; s < entry.serviceCount; ++s) {
            if (entry.serviceUuids[s] == kSensorService) service_ = s;
        }
        ASSERT_GE(service_, 0);
        // The positions matter as much as the UUIDs: write() uses characteristic index 0 and the
        // registration below uses index 1.
        ASSERT_THAT(
            std::vector<uint16_t>(entry.services[service_].charUuids,
                                  entry.services[service_].charUuids + entry.services[service_].charCount),
            ElementsAre(kCommandChar, kNotifyChar));
        ASSERT_EQ(QRX_SDK_registBleNotify(device_, service_, 1, onNotify), 0);
    }
    void TearDown() override { testWorld().reset(); }

    // Returns void because ASSERT_EQ needs it; a failed write ends this helper but not the test
    // that called it.
    void write(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(
            QRX_SDK_getBleWriteResult(device_, service_, 0, bytes.data(), static_cast<int>(bytes.size())), 0);
    }

    int device_ = -1;
    int service_ = -1;
};

TEST_F(SensorThroughSdk, MotionCaptureRequestsGetTheBodyPartAndFrames) {
    write({0x32});
    // Rate 60 with content 0x081D, low byte first. Bits 0, 2, 3, 4 and 11 ask for 16 + 12 + 12 +
    // 12 + 1 = 53 bytes, which with the 7-byte header makes the 60-byte frames checked below.
    write({0x2D, 60, 0x1D, 0x08});
    testWorld().advance(1s);
    const auto part = delivered(0x33);
    ASSERT_EQ(part.size(), 1u);
    EXPECT_EQ(part[0].name, "Sensor_02");
    EXPECT_THAT(part[0].bytes, ElementsAre(0x33, 0x13));
    const auto frames = delivered(0x2F);
    ASSERT_EQ(frames.size(), 60u);
    for (size_t k = 0; k < frames.size(); ++k) {
        ASSERT_EQ(frames[k].bytes.size(), 60u);
        ASSERT_EQ(frameNumber(frames[k].bytes), k + 1);
        ASSERT_EQ(frames[k].bytes[4], 60);
    }
}

TEST_F(SensorThroughSdk, ProductionTestCommandsAreAnsweredInJson) {
    const std::string command = R"({"stacmd":"fusion gyroselftest"})";
    write(std::vector<uint8_t>(command.begin(), command.end()));
    testWorld().advance(10ms);
    // A JSON reply has no code byte, so its opening brace serves as one.
    const auto replies = delivered('{');
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(std::string(replies[0].bytes.begin(), replies[0].bytes.end()),
              R"({"starsp":true,"testPass":true})");
}

}  // namespace
}  // namespace trelvano::ble::sim::test
