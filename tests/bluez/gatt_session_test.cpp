// GATT access against BlueZ as it really behaves: write commands that must fit one PDU, signed
// writes, no MTU before 5.62, notification sessions that outlive a lost link, and values read by
// another program.
#include "bluez_fixture.h"
#include "other_client.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace trelvano::ble::test {
namespace {

using BluezGattTest = BluezTest;

struct WriteCase {
    const char* name;
    size_t length;
    int writeType;  // as it reaches the device
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteTypeTest : public BluezTest, public ::testing::WithParamInterface<WriteCase> {};

// At MTU 23 a command carries 20 bytes; a longer value goes as a request, which BlueZ sends as a
// long write.
TEST_P(WriteTypeTest, ValueLongerThanOnePduGoesAsAWriteWithResponse) {
    sim::DeviceProfile profile = sim::sensorDevice("Sensor_0E", "C4:7F:0E:21:5A:0E", -55);
    profile.mtu = 23;
    DeviceHandle handle = open(world.addDevice(profile));
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(command(handle, std::vector<uint8_t>(GetParam().length, 0x5A)), kStatusOk);
    const auto writes = world.writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].writeType, GetParam().writeType);
    EXPECT_EQ(writes[0].data.size(), GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(Lengths, WriteTypeTest,
                         ::testing::Values(WriteCase{"FitsOnePdu", 20, kWriteWithoutResponse},
                                           WriteCase{"Longer", 30, kWriteWithResponse},
                                           WriteCase{"LongestValue", 512, kWriteWithResponse}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SignedCase {
    const char* name;
    size_t length;
    int writeType;  // asked of the layer
    bool written;
};

void PrintTo(const SignedCase& c, std::ostream* os) { *os << c.name; }

class SignedWriteTest : public BluezTest, public ::testing::WithParamInterface<SignedCase> {};

// A characteristic that offers only authenticated signed writes refuses a write request: BlueZ
// sends a signed write for a command, and its 12-byte signature must fit the PDU too.
TEST_P(SignedWriteTest, WriteToASignedWritesCharacteristicGoesAsASignedCommand) {
    sim::DeviceProfile profile = sim::sensorDevice("Sensor_0E", "C4:7F:0E:21:5A:0E", -55);
    profile.mtu = 23;
    const std::string id = world.addDevice(profile);
    fake.signedWritesOnly(id, sim::kCommandChar);
    DeviceHandle handle = open(id);
    ASSERT_NE(handle, nullptr);
    int properties = 0;
    ASSERT_EQ(ble.characteristicProperties(handle, sim::kSensorService, sim::kCommandChar, &properties),
              kStatusOk);
    EXPECT_EQ(properties, kPropertyWrite);
    const std::vector<uint8_t> value(GetParam().length, 0x5A);
    EXPECT_EQ(ble.writeCharacteristic(handle, sim::kSensorService, sim::kCommandChar, GetParam().writeType,
                                      value.data(), static_cast<uint32_t>(value.size())) == kStatusOk,
              GetParam().written);
    EXPECT_EQ(fake.signedWrites(id), GetParam().written ? 1 : 0);
    const auto writes = world.writes();
    ASSERT_EQ(writes.size(), GetParam().written ? 1u : 0u);
    if (GetParam().written) {
        EXPECT_EQ(writes[0].data, value);
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, SignedWriteTest,
                         ::testing::Values(SignedCase{"WithoutResponse", 8, kWriteWithoutResponse, true},
                                           SignedCase{"WithResponse", 8, kWriteWithResponse, true},
                                           SignedCase{"LongerThanASignedPdu", 9, kWriteWithoutResponse,
                                                      false}),
                         [](const auto& info) { return std::string(info.param.name); });

// BlueZ before 5.62 has no MTU property: the MTU is the ATT default, and a command longer than it
// allows goes as a request.
TEST_F(BluezGattTest, WithoutTheMtuPropertyTheMtuIsTheAttDefault) {
    fake.omitMtuProperty(true);
    DeviceHandle handle = open(kSensor01);
    ASSERT_NE(handle, nullptr);
    uint16_t mtu = 0;
    ASSERT_EQ(ble.readMtu(handle, &mtu), kStatusOk);
    EXPECT_EQ(mtu, 23);
    ASSERT_EQ(command(handle, std::vector<uint8_t>(20, 0x01)), kStatusOk);
    ASSERT_EQ(command(handle, std::vector<uint8_t>(21, 0x02)), kStatusOk);
    const auto writes = world.writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].writeType, kWriteWithoutResponse);
    EXPECT_EQ(writes[1].writeType, kWriteWithResponse);
}

// BlueZ keeps a client's session across a lost link and turns it on again when the device
// reconnects: the next handle's subscription rides on it, and closing the last handle that holds
// it ends it.
TEST_F(BluezGattTest, SessionOfALostLinkServesTheNextOpenAndEndsWithTheLastHandle) {
    constexpr uint8_t kDrop = 0xDD;
    auto firmware = std::make_shared<ScriptedFirmware>(
        nullptr, [](sim::FirmwareLink& link, const std::vector<uint8_t>& bytes) {
            if (bytes == std::vector<uint8_t>{kDrop}) {
                link.dropConnection();
            } else {
                link.notify(bytes.data(), bytes.size());
            }
        });
    world.addDevice(scriptedSensor("Sensor_0E", "C4:7F:0E:21:5A:0E", firmware));
    DeviceHandle first = open(kScripted);
    NotificationLog firstLog;
    ASSERT_EQ(listen(first, firstLog), kStatusOk);
    ASSERT_EQ(command(first, {kDrop}), kStatusOk);
    world.settle();
    EXPECT_EQ(fake.notifySessions(kScripted, sim::kSensorService, sim::kNotifyChar), 1);

    DeviceHandle second = open(kScripted);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(services(second), kSensorServices);  // from BlueZ's cache
    NotificationLog secondLog;
    ASSERT_EQ(listen(second, secondLog), kStatusOk);
    ASSERT_EQ(command(second, {0x42}), kStatusOk);
    world.settle();
    EXPECT_EQ(secondLog.values(), (std::vector<std::vector<uint8_t>>{{0x42}}));
    EXPECT_TRUE(firstLog.values().empty());

    ble.closeDevice(second);
    world.settle();
    EXPECT_EQ(fake.notifySessions(kScripted, sim::kSensorService, sim::kNotifyChar), 1);
    ble.closeDevice(first);
    world.settle();
    EXPECT_EQ(fake.notifySessions(kScripted, sim::kSensorService, sim::kNotifyChar), 0);
}

struct ServiceChangeCase {
    const char* name;
    bool startRefused;  // the new object's StartNotify fails: the subscription has ended
};

void PrintTo(const ServiceChangeCase& c, std::ostream* os) { *os << c.name; }

class ServiceChangeTest : public BluezTest, public ::testing::WithParamInterface<ServiceChangeCase> {};

// A Service Changed indication has BlueZ take the sensor service's objects away, their sessions
// with them, and export new ones at the same paths: the subscription is started on the new object,
// or, when that fails, has ended and a new subscription starts it.
TEST_P(ServiceChangeTest, SubscriptionOutlivesItsServiceExportedAnew) {
    auto firmware = std::make_shared<ScriptedFirmware>(
        nullptr, [](sim::FirmwareLink& link, const std::vector<uint8_t>& bytes) {
            link.notify(bytes.data(), bytes.size());
        });
    world.addDevice(scriptedSensor("Sensor_0E", "C4:7F:0E:21:5A:0E", firmware));
    DeviceHandle handle = open(kScripted);
    NotificationLog log;
    ASSERT_EQ(listen(handle, log), kStatusOk);
    world.setFault(kScripted, sim::Fault::Subscribe, GetParam().startRefused, sim::kNotifyChar);
    fake.changeService(kScripted, sim::kSensorService);
    world.settle();
    ASSERT_EQ(command(handle, {0x41}), kStatusOk);
    world.settle();
    if (GetParam().startRefused) {
        EXPECT_TRUE(log.values().empty());
        EXPECT_EQ(fake.notifySessions(kScripted, sim::kSensorService, sim::kNotifyChar), 0);
        world.setFault(kScripted, sim::Fault::Subscribe, false, sim::kNotifyChar);
        ASSERT_EQ(listen(handle, log), kStatusOk);
    } else {
        EXPECT_EQ(log.values(), (std::vector<std::vector<uint8_t>>{{0x41}}));
    }
    EXPECT_EQ(fake.notifySessions(kScripted, sim::kSensorService, sim::kNotifyChar), 1);
    ASSERT_EQ(command(handle, {0x42}), kStatusOk);
    world.settle();
    EXPECT_EQ(log.values().back(), std::vector<uint8_t>{0x42});

    ble.closeDevice(handle);
    world.settle();
    EXPECT_EQ(fake.notifySessions(kScripted, sim::kSensorService, sim::kNotifyChar), 0);
}

INSTANTIATE_TEST_SUITE_P(Restarts, ServiceChangeTest,
                         ::testing::Values(ServiceChangeCase{"StartedAgain", false},
                                           ServiceChangeCase{"EndedAndRegisteredAgain", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Hands every notification to a log, and holds the first one until released.
struct HeldCallback {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    NotificationLog log;

    static void call(void* context, const uint8_t* data, uint32_t length) {
        auto* self = static_cast<HeldCallback*>(context);
        self->log.add(data, length);
        std::unique_lock<std::mutex> lock(self->mutex);
        self->entered = true;
        self->changed.notify_all();
        self->changed.wait(lock, [self] { return self->released; });
    }
    bool waitEntered() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 30s, [this] { return entered; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// Notifications that still wait for a slow callback when the link ends are not delivered: the
// callback hears nothing of a device after it went, only that it went.
TEST_F(BluezGattTest, NotificationsQueuedWhenTheLinkEndsAreDropped) {
    constexpr int kBurst = 100;
    constexpr uint8_t kDrop = 0xDD;
    auto firmware = std::make_shared<ScriptedFirmware>(
        nullptr, [](sim::FirmwareLink& link, const std::vector<uint8_t>& bytes) {
            if (bytes == std::vector<uint8_t>{kDrop}) {
                link.dropConnection();
                return;
            }
            for (int i = 0; i < kBurst; ++i) {
                const uint8_t counter = static_cast<uint8_t>(i);
                link.notify(&counter, 1);
            }
        });
    world.addDevice(scriptedSensor("Sensor_0E", "C4:7F:0E:21:5A:0E", firmware));
    DeviceHandle handle = open(kScripted);
    HeldCallback held;
    ASSERT_EQ(ble.subscribe(handle, sim::kSensorService, sim::kNotifyChar, HeldCallback::call, &held),
              kStatusOk);
    world.settle();  // the open's own connection event has been delivered
    clearConnectionEvents();
    ASSERT_EQ(command(handle, {0xB1}), kStatusOk);
    ASSERT_TRUE(held.waitEntered());
    ASSERT_EQ(command(handle, {kDrop}), kStatusOk);
    // The layer has taken the link for down once the handle lists nothing.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!services(handle).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(services(handle).empty());
    held.release();
    world.settle();
    EXPECT_EQ(held.log.values(), (std::vector<std::vector<uint8_t>>{{0}}));
    const auto events = connectionEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, 0);
}

// BlueZ announces a value it read as a change of Value to every client, so a subscriber hears
// another program's read as a notification; this is in the nature of StartNotify.
TEST_F(BluezGattTest, ValueAnotherProgramReadsReachesTheSubscriberAsANotification) {
    fake.exportClaimedServices(true);  // the keyfob's battery service
    DeviceHandle keyfob = open(kKeyfob);
    // The open does not wait for a service BlueZ's own profiles claim: its objects may come later.
    world.settle();
    NotificationLog log;
    ASSERT_EQ(ble.subscribe(keyfob, 0x180F, 0x2A19, recordNotification, &log), kStatusOk);
    OtherClient other(privateBus().address());
    ASSERT_TRUE(other.connect(FakeBluez::devicePath(kKeyfob)));
    std::vector<uint8_t> level;
    ASSERT_TRUE(other.read(fake.characteristicPath(kKeyfob, 0x180F, 0x2A19), level));
    EXPECT_EQ(level, std::vector<uint8_t>{87});
    world.settle();
    EXPECT_EQ(log.values(), (std::vector<std::vector<uint8_t>>{{87}}));
}

}  // namespace
}  // namespace trelvano::ble::test
