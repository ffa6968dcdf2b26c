// Connections: callbacks on the layer's thread, several handles to one device, notifications
// from a device's firmware, links that drop, stale handles and reset.
#include "ble_test_support.h"

#include <future>
#include <set>

namespace trelvano::ble::test {
namespace {

// Adds the scripted sensor, reached as kScripted, to the default world. The fixture shares
// ownership of its firmware, so a test can still read the connect and disconnect counters after
// the device has left.
class ConnectionTest : public BleTest {
protected:
    // A sensor that echoes every command, drops its link on the command 0xDD, and reports on
    // 0xEE whether anyone listens.
    void SetUp() override {
        BleTest::SetUp();
        firmware = std::make_shared<ScriptedFirmware>(
            nullptr, [](sim::FirmwareLink& link, const std::vector<uint8_t>& bytes) {
                // The whole command is compared, so a longer one that merely begins with 0xDD or
                // 0xEE is echoed like any other.
                if (bytes == std::vector<uint8_t>{0xDD}) {
                    link.dropConnection();
                } else if (bytes == std::vector<uint8_t>{0xEE}) {
                    const uint8_t subscribed = link.isSubscribed() ? 1 : 0;
                    link.notify(&subscribed, 1);
                } else {
                    link.notify(bytes.data(), bytes.size());
                }
            });
        world.addDevice(scriptedSensor("Sensor_0E", "C4:7F:0E:21:5A:0E", firmware));
    }

    // Returns the status instead of asserting on it, so the same helper serves writes that must
    // succeed and writes that must fail on a dead link.
    uint8_t command(DeviceHandle handle, std::vector<uint8_t> bytes) {
        return ble.writeCharacteristic(handle, sim::kSensorService, sim::kCommandChar, kWriteWithoutResponse,
                                       bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

    // The log's address becomes the callback's context, so what this handle hears lands in that
    // one log.
    uint8_t listen(DeviceHandle handle, NotificationLog& log) {
        return ble.subscribe(handle, sim::kSensorService, sim::kNotifyChar, recordNotification, &log);
    }

    std::shared_ptr<ScriptedFirmware> firmware;
};

TEST_F(ConnectionTest, OpenAndCloseCallBackOnTheLayersThread) {
    DeviceHandle handle = open(kSensor01);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(world.openConnections(kSensor01), 1);
    ble.closeDevice(handle);
    // Checked before settle(): the link is already gone from the world when closeDevice returns.
    EXPECT_EQ(world.openConnections(kSensor01), 0);
    // The callbacks run on another thread, so the list is read only after the world has settled.
    world.settle();

    const auto events = connectionEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].status, 1);
    EXPECT_EQ(events[1].status, 0);
    for (const ConnectionEvent& event : events) {
        EXPECT_EQ(event.handle, handle);
        EXPECT_NE(event.thread, std::this_thread::get_id());
    }
    ble.closeDevice(handle);  // closed already: nothing happens
    world.settle();
    EXPECT_EQ(connectionEvents().size(), 2u);
}

TEST_F(ConnectionTest, EveryOpenGivesANewHandleAndEachWorks) {
    DeviceHandle first = open(kScripted);
    DeviceHandle second = open(kScripted);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The simulated central links each open; BlueZ has one link per device, which handles share.
    const int links = overBluez() ? 1 : 2;
    EXPECT_EQ(world.openConnections(kScripted), links);

    NotificationLog firstLog, secondLog;
    ASSERT_EQ(listen(first, firstLog), kStatusOk);
    ASSERT_EQ(listen(second, secondLog), kStatusOk);
    // Written through the first handle alone, so the entry in the second log shows that a
    // notification belongs to the device and not to the handle that wrote.
    EXPECT_EQ(command(first, {0x01}), kStatusOk);
    world.settle();
    EXPECT_EQ(firstLog.values().size(), 1u);
    EXPECT_EQ(secondLog.values().size(), 1u);  // one radio link: both subscribers hear it

    ble.closeDevice(first);
    EXPECT_EQ(command(second, {0x02}), kStatusOk);
    world.settle();
    EXPECT_EQ(firstLog.values().size(), 1u);
    // The first log stayed at one entry while this one grew, so closing one handle leaves the
    // other's subscription working, even where both share a link.
    EXPECT_EQ(secondLog.values(), (std::vector<std::vector<uint8_t>>{{0x01}, {0x02}}));
    EXPECT_EQ(firmware->connects, links);
    // With two links, closing the first handle ends one of them, so 1 is expected. With one shared
    // link the second handle keeps it up, so 0 is expected.
    EXPECT_EQ(firmware->disconnects, links - 1);
}

TEST_F(ConnectionTest, NotificationsReachTheSubscriberWithItsContext) {
    DeviceHandle handle = open(kScripted);
    NotificationLog log;
    EXPECT_EQ(command(handle, {0xEE}), kStatusOk);  // not subscribed yet: the answer is dropped
    world.settle();
    EXPECT_TRUE(log.values().empty());

    ASSERT_EQ(listen(handle, log), kStatusOk);
    EXPECT_EQ(command(handle, {0xEE}), kStatusOk);
    EXPECT_EQ(command(handle, {0x10, 0x20, 0x30}), kStatusOk);
    world.settle();
    // The leading 0x01 is the firmware's answer that it now has a listener. A late delivery of the
    // earlier answer would show up here as an extra 0x00 in front.
    EXPECT_EQ(log.values(), (std::vector<std::vector<uint8_t>>{{0x01}, {0x10, 0x20, 0x30}}));
    for (const auto& thread : log.threads()) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(ConnectionTest, SubscribingNeedsANotifyingCharacteristicAndACallback) {
    DeviceHandle handle = open(kScripted);
    NotificationLog log;
    // Three refusals, each differing from a good subscription in one argument: the command
    // characteristic, the uuid 0x0042, and a null callback. The last call then shows that a
    // notifying characteristic of another service is accepted.
    EXPECT_NE(ble.subscribe(handle, sim::kSensorService, sim::kCommandChar, recordNotification, &log),
              kStatusOk);
    EXPECT_NE(ble.subscribe(handle, sim::kSensorService, 0x0042, recordNotification, &log), kStatusOk);
    EXPECT_NE(ble.subscribe(handle, sim::kSensorService, sim::kNotifyChar, nullptr, &log), kStatusOk);
    EXPECT_EQ(ble.subscribe(handle, sim::kGenericAttributeService, sim::kServiceChangedChar,
                            recordNotification, &log),
              kStatusOk);
}

TEST_F(ConnectionTest, ClosingEndsTheSubscriptions) {
    DeviceHandle listener = open(kScripted);
    // A second handle stays open so the device can still be made to notify once the listener has
    // closed. Without it the log would stay still for lack of traffic, which proves nothing.
    DeviceHandle writer = open(kScripted);
    NotificationLog log;
    ASSERT_EQ(listen(listener, log), kStatusOk);
    ASSERT_EQ(command(writer, {0x01}), kStatusOk);
    world.settle();
    EXPECT_EQ(log.values(), (std::vector<std::vector<uint8_t>>{{0x01}}));

    ble.closeDevice(listener);
    ASSERT_EQ(command(writer, {0x02}), kStatusOk);
    world.settle();
    open(kScripted);  // a new connection starts without subscriptions
    ASSERT_EQ(command(writer, {0x03}), kStatusOk);
    world.settle();
    EXPECT_EQ(log.values(), (std::vector<std::vector<uint8_t>>{{0x01}}));
}

void closeFromCallback(DeviceHandle handle, uint8_t status) {
    // Recorded before closing, because closeDevice may report the end of the link before it
    // returns, and the list would then show 0 ahead of 1. The status test below keeps that second
    // report from closing again.
    recordConnection(handle, status);
    if (status == 1) central().closeDevice(handle);
}

TEST_F(ConnectionTest, CallbackMayCallBackIntoTheCentral) {
    DeviceHandle handle = ble.openDevice(kSensor01.c_str(), closeFromCallback);
    // The callback may have closed the link by now, yet openDevice still has to hand back the
    // handle it opened.
    ASSERT_NE(handle, nullptr);
    world.settle();
    const auto events = connectionEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].status, 0);
    EXPECT_EQ(world.openConnections(kSensor01), 0);
}

struct DropCase {
    const char* name;
    std::function<void(sim::World&, DeviceHandle)> drop;
    int firmwareDisconnects;  // a device that left the world hears nothing more
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the struct's raw bytes.
void PrintTo(const DropCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class DropTest : public ConnectionTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropTest, DeviceSideDropEndsTheConnection) {
    DeviceHandle handle = open(kScripted);
    NotificationLog log;
    ASSERT_EQ(listen(handle, log), kStatusOk);
    world.settle();
    // Drops the event of the open itself, which settle() has let through, so the single event
    // expected below can only come from the drop.
    clearConnectionEvents();

    GetParam().drop(world, handle);
    world.settle();
    const auto events = connectionEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].handle, handle);
    EXPECT_EQ(events[0].status, 0);
    EXPECT_EQ(world.openConnections(kScripted), 0);
    // The firmware hears of the end when it drops the link itself or the radio goes off, giving 1,
    // but not when its device is removed, giving 0.
    EXPECT_EQ(firmware->disconnects, GetParam().firmwareDisconnects);
    uint16_t mtu = 0;
    // The test never called closeDevice, so this shows that the drop alone makes the handle
    // unusable.
    EXPECT_NE(ble.readMtu(handle, &mtu), kStatusOk);
    EXPECT_NE(command(handle, {0x01}), kStatusOk);
}

void dropByCommand(sim::World&, DeviceHandle handle) {
    const uint8_t drop = 0xDD;
    // The write itself must succeed: the firmware drops the link in answer to a command it has
    // received. A free function has no fixture, so it goes through central().
    EXPECT_EQ(central().writeCharacteristic(handle, sim::kSensorService, sim::kCommandChar, 0, &drop, 1),
              kStatusOk);
}

// The last argument turns each case's name into the test's suffix, so a name must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Causes, DropTest,
    ::testing::Values(DropCase{"FirmwareDrops", dropByCommand, 1},
                      DropCase{"DeviceRemoved",
                               [](sim::World& w, DeviceHandle) { w.removeDevice(kScripted); }, 0},
                      DropCase{"RadioOff", [](sim::World& w, DeviceHandle) { w.setRadioOn(false); }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionTest, StaleAndForeignHandlesFailEveryOperation) {
    DeviceHandle closed = open(kSensor01);
    ble.closeDevice(closed);
    DeviceHandle removed = open(kScripted);
    world.removeDevice(kScripted);
    // Four kinds of bad handle: closed by the caller, cut off by the device's removal, never
    // issued, and null. 0x1234 points at no object, so a handle has to be recognised before
    // anything is read through it.
    const std::vector<DeviceHandle> handles{closed, removed, reinterpret_cast<DeviceHandle>(0x1234), nullptr};

    for (DeviceHandle handle : handles) {
        // The outputs start at values the checks at the end of the loop expect to find again: a
        // failed call must leave its output arguments untouched.
        uint16_t uuids[4] = {};
        uint16_t count = 4;
        int properties = -1;
        uint8_t buffer[4] = {};
        uint32_t length = 4;
        uint16_t mtu = 0;
        NotificationLog log;
        const uint8_t data[1] = {0x01};
        EXPECT_NE(ble.listServices(handle, uuids, &count), kStatusOk);
        EXPECT_NE(ble.listCharacteristics(handle, sim::kSensorService, uuids, &count), kStatusOk);
        EXPECT_NE(ble.characteristicProperties(handle, sim::kSensorService, sim::kNotifyChar, &properties),
                  kStatusOk);
        EXPECT_NE(ble.writeCharacteristic(handle, sim::kSensorService, sim::kCommandChar, 0, data, 1),
                  kStatusOk);
        EXPECT_NE(
            ble.readCharacteristic(handle, sim::kGenericAccessService, sim::kDeviceNameChar, buffer, &length),
            kStatusOk);
        EXPECT_NE(ble.subscribe(handle, sim::kSensorService, sim::kNotifyChar, recordNotification, &log),
                  kStatusOk);
        EXPECT_NE(ble.readMtu(handle, &mtu), kStatusOk);
        ble.closeDevice(handle);
        EXPECT_EQ(count, 4);
        EXPECT_EQ(properties, -1);
        EXPECT_EQ(length, 4u);
        EXPECT_EQ(mtu, 0);
    }
    // No write in the loop may reach a device, whatever status it returned.
    EXPECT_TRUE(world.writes().empty());
}

// A held open waits and then goes on as the device stands: a device that left range meanwhile
// fails it. Reset lets go of every held open.
TEST_F(ConnectionTest, HeldOpensWaitUntilLetGo) {
    if (overBluez()) GTEST_SKIP() << "a held open would hold the fake BlueZ's other answers too";
    world.holdOpens(kSensor01, true);
    world.holdOpens(kScripted, true);
    // A held open blocks its caller, so each runs on a thread of its own while the test changes
    // the world.
    auto sensor = std::async(std::launch::async, [this] { return open(kSensor01); });
    auto leaving = std::async(std::launch::async, [this] { return open(kScripted); });
    // The device leaves before its hold is lifted, so the open that then goes on finds it gone and
    // returns null.
    world.removeDevice(kScripted);
    world.holdOpens(kScripted, false);
    EXPECT_EQ(leaving.get(), nullptr);
    world.holdOpens(kSensor01, false);
    EXPECT_NE(sensor.get(), nullptr);

    world.holdOpens(kSensor01, true);
    auto held = std::async(std::launch::async, [this] { return open(kSensor01); });
    world.reset();
    // No hold was lifted by hand here, so get() would block forever if reset() kept it. The open
    // succeeds because this sensor is part of the default world.
    EXPECT_NE(held.get(), nullptr);
}

TEST_F(ConnectionTest, ResetClosesConnectionsAndRestoresTheDefaultWorld) {
    DeviceHandle handle = open(kSensor01);
    // Each setting is moved away from its default, so the checks after the reset can tell a
    // restored value from one that never changed.
    world.setControllerVersion(3);
    world.setLowEnergySupported(false);
    world.setFault(kSensor01, sim::Fault::Mtu, true);
    world.settle();
    clearConnectionEvents();

    world.reset();
    // Read without settle(): the end of the open link has to be reported by the time reset()
    // returns.
    const auto events = connectionEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].handle, handle);
    EXPECT_EQ(events[0].status, 0);
    EXPECT_EQ(ble.controllerVersion(), 10);
    EXPECT_TRUE(ble.isRadioOn());
    EXPECT_TRUE(ble.isLowEnergySupported());
    EXPECT_EQ(world.deviceIds().size(), 5u);
    EXPECT_TRUE(world.scans().empty());
    uint16_t mtu = 0;
    // The sensor is back in the world, but the handle from before the reset stays dead. A fresh
    // open then reads the MTU, which also shows that the fault set above is gone.
    EXPECT_NE(ble.readMtu(handle, &mtu), kStatusOk);
    EXPECT_EQ(ble.readMtu(open(kSensor01), &mtu), kStatusOk);
}

}  // namespace
}  // namespace trelvano::ble::test
