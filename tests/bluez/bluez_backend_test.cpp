// What only the BlueZ backend does, against the fake BlueZ: its discovery filter, devices BlueZ has
// forgotten, notifications sent before StartNotify answers or in a burst, devices that vanish
// while connecting, BlueZ restarting, the controller's report without a version.
#include "bluez_fixture.h"

#include <gmock/gmock.h>

namespace trelvano::ble::test {
namespace {

using ::testing::HasSubstr;

using BluezBackendTest = BluezTest;

// An RSSI threshold in the filter turns BlueZ's 8 dBm delta off; -127 dBm leaves no device out.
TEST_F(BluezBackendTest, ScansWithALowEnergyFilterWithTheLowestRssiThreshold) {
    // The filter is read back only after a scan has run, and the whole map is compared, so an
    // extra key would fail the test as much as a missing one.
    EXPECT_EQ(scannedIds().size(), 5u);
    EXPECT_EQ(fake.discoveryFilter(),
              (std::map<std::string, std::string>{{"RSSI", "-127"}, {"Transport", "le"}}));
}

TEST_F(BluezBackendTest, ForgottenDeviceIsLookedForBeforeTheConnect) {
    // The sensor stays in the simulated world and loses just its BlueZ object, so it can still be
    // found by a scan.
    fake.forget(kSensor01);
    world.settle();
    const auto before = world.scans().size();
    DeviceHandle handle = open(kSensor01);
    EXPECT_NE(handle, nullptr);
    // One scan more than before the open: a second search, or none at all, fails here.
    EXPECT_EQ(world.scans().size(), before + 1);
    EXPECT_EQ(fake.connectCalls(kSensor01), 1);
}

TEST_F(BluezBackendTest, NotificationBeforeStartNotifyAnswersArrivesOnce) {
    fake.notifyBeforeStartNotifyAnswers(kSensor01, {0x42, 0x43});
    DeviceHandle handle = open(kSensor01);
    NotificationLog log;
    ASSERT_EQ(listen(handle, log), kStatusOk);
    world.settle();
    // Comparing with a list of one value catches both a notification lost before the answer and
    // one delivered twice.
    EXPECT_EQ(log.values(), (std::vector<std::vector<uint8_t>>{{0x42, 0x43}}));
}

TEST_F(BluezBackendTest, NotificationBurstArrivesWholeInOrderOnTheLayersThread) {
    constexpr int kBurst = 5000;
    auto firmware =
        std::make_shared<ScriptedFirmware>(nullptr, [](sim::FirmwareLink& link, const std::vector<uint8_t>&) {
            for (int i = 0; i < kBurst; ++i) {
                // Two bytes, low byte first, keep every counter value distinct: 300 goes out as 2C
                // 01 and the last one, 4999, as 87 13. One byte would repeat after 256 and hide a
                // reordering.
                const uint8_t counter[2] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
                link.notify(counter, sizeof counter);
            }
        });
    world.addDevice(scriptedSensor("Sensor_0E", "C4:7F:0E:21:5A:0E", firmware));
    DeviceHandle handle = open(kScripted);
    NotificationLog log;
    ASSERT_EQ(listen(handle, log), kStatusOk);
    // The firmware's lambda ignores the bytes it is given, so the command's value does not matter.
    ASSERT_EQ(command(handle, {0xB0}), kStatusOk);
    world.settle();
    const auto values = log.values();
    // An ASSERT, because the loop below indexes values up to kBurst and must not run on a shorter
    // log.
    ASSERT_EQ(values.size(), static_cast<size_t>(kBurst));
    for (int i = 0; i < kBurst; ++i) {
        ASSERT_EQ(values[i], (std::vector<uint8_t>{static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}))
            << i;
    }
    const auto threads = log.threads();
    EXPECT_TRUE(std::all_of(threads.begin(), threads.end(), [&](auto id) { return id == threads.front(); }));
    // Together with the line above: one thread ran all the callbacks, and it is not the test's
    // own.
    EXPECT_NE(threads.front(), std::this_thread::get_id());
}

class VanishTest : public BluezBackendTest, public ::testing::WithParamInterface<FakeBluez::Vanish> {};

TEST_P(VanishTest, OpenFailsAndTheDeviceOpensOnceBack) {
    fake.vanishOnConnect(kSensor01, GetParam());
    EXPECT_EQ(open(kSensor01), nullptr);
    world.settle();
    // A failed open reports through its null result alone; the connection callback must stay
    // silent.
    EXPECT_TRUE(connectionEvents().empty());
    EXPECT_EQ(world.openConnections(kSensor01), 0);

    EXPECT_NE(open("hci0-C4:7F:0E:21:5A:02"), nullptr);
    // Gives the vanished sensor its object again: the sync adds every device of the simulated
    // world that BlueZ lacks and was not told to forget.
    fake.syncDevices();
    world.settle();
    EXPECT_NE(open(kSensor01), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Moments, VanishTest,
                         ::testing::Values(FakeBluez::Vanish::BeforeConnectAnswers,
                                           FakeBluez::Vanish::BeforeServicesResolve),
                         [](const auto& info) {
                             return info.param == FakeBluez::Vanish::BeforeConnectAnswers
                                        ? "BeforeConnectAnswers"
                                        : "BeforeServicesResolve";
                         });

TEST_F(BluezBackendTest, BlueZRestartingEndsTheLinksAndTheDevicesOpenAgain) {
    DeviceHandle handle = open(kSensor01);
    NotificationLog log;
    ASSERT_EQ(listen(handle, log), kStatusOk);
    world.settle();
    // Empties the log so that the single event expected below can come from the restart alone.
    clearConnectionEvents();

    fake.restart();
    world.settle();
    const auto events = connectionEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].handle, handle);
    EXPECT_EQ(events[0].status, 0);
    uint16_t mtu = 0;
    // The old handle stays dead although BlueZ and the sensor are back; a fresh open is needed.
    EXPECT_NE(ble.readMtu(handle, &mtu), kStatusOk);
    EXPECT_EQ(ble.readMtu(open(kSensor01), &mtu), kStatusOk);
}

TEST_F(BluezBackendTest, ControllerWithoutAVersionIsTakenAsFiveZeroAndSaysSo) {
    world.setControllerVersion(11);
    EXPECT_EQ(ble.controllerVersion(), 11);  // from the adapter
    // From here reading the adapter's Version property fails with UnknownProperty.
    fake.reportAdapterVersion(false);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ble.controllerVersion(), kControllerVersion5_0);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("taken as 5.0"));
    world.setLowEnergySupported(false);
    EXPECT_FALSE(ble.isLowEnergySupported());  // from the adapter's roles
}

}  // namespace
}  // namespace trelvano::ble::test
