// The bus goes away under an open, subscribed link while a read waits for its answer: the read
// fails, the link's callback hears status 0, every later operation fails at once and nothing hangs.
#include "ble_test_support.h"

#include <chrono>
#include <thread>

namespace trelvano::ble::test {
namespace {

TEST_F(BleTest, NothingHangsWhenTheBusGoesAway) {
    exportClaimedServices();  // the read is of GAP's name
    DeviceHandle handle = open(kSensor01);
    ASSERT_NE(handle, nullptr);
    NotificationLog log;
    ASSERT_EQ(ble.subscribe(handle, sim::kSensorService, sim::kNotifyChar, recordNotification, &log),
              kStatusOk);
    world.settle();
    clearConnectionEvents();

    fakeBluez().stallReads(true);
    uint8_t readStatus = kStatusOk;
    std::thread reader([&] {
        uint8_t buffer[32];
        uint32_t length = sizeof buffer;
        readStatus =
            ble.readCharacteristic(handle, sim::kGenericAccessService, sim::kDeviceNameChar, buffer, &length);
    });
    while (fakeBluez().stalledReads() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    privateBus().kill();
    reader.join();
    EXPECT_NE(readStatus, kStatusOk);

    world.settle();
    const auto events = connectionEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].handle, handle);
    EXPECT_EQ(events[0].status, 0);

    const uint8_t data[1] = {0x01};
    uint16_t mtu = 0;
    EXPECT_NE(ble.writeCharacteristic(handle, sim::kSensorService, sim::kCommandChar, 0, data, 1), kStatusOk);
    EXPECT_NE(ble.readMtu(handle, &mtu), kStatusOk);
    EXPECT_EQ(open("hci0-C4:7F:0E:21:5A:02"), nullptr);
    EXPECT_TRUE(scan(100).empty());
    EXPECT_FALSE(ble.isRadioOn());
    EXPECT_EQ(ble.controllerVersion(), 0);
    ble.closeDevice(handle);
    EXPECT_EQ(connectionEvents().size(), 1u);
}

}  // namespace
}  // namespace trelvano::ble::test
