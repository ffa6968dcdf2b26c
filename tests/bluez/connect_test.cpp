// Opens against BlueZ as it really answers: ServicesResolved ahead of the GATT objects, Connect
// answering InProgress or aborting, and links that another program brought up.
#include "bluez_fixture.h"
#include "other_client.h"

#include <trelvano/ble/bluez.h>

#include <atomic>
#include <thread>

namespace trelvano::ble::test {
namespace {

using BluezConnectTest = BluezTest;

template <typename Condition>
void waitFor(Condition condition) {
    while (!condition()) std::this_thread::sleep_for(1ms);
}

TEST_F(BluezConnectTest, FirstConnectionsListTheWholeTable) {
    for (const std::string& sensor : {kSensor01, kSensor02, std::string("hci0-C4:7F:0E:21:5A:03")}) {
        DeviceHandle handle = open(sensor);
        ASSERT_NE(handle, nullptr) << sensor;
        EXPECT_EQ(services(handle), kSensorServices) << sensor;
        EXPECT_EQ(characteristics(handle, sim::kSensorService), kSensorCharacteristics) << sensor;
    }
}

// ServicesResolved and UUIDs are out, the GATT objects are not yet: the open waits for them.
TEST_F(BluezConnectTest, OpenWaitsForTheObjectsOfEveryServiceBlueZListed) {
    fake.holdGattObjects(true);
    std::atomic<bool> returned{false};
    DeviceHandle handle = nullptr;
    std::thread opener([&] {
        handle = open(kSensor01);
        returned = true;
    });
    waitFor([&] { return fake.gattObjectsHeld(); });
    bluez::settle();
    EXPECT_FALSE(returned);
    fake.releaseGattObjects();
    opener.join();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(services(handle), kSensorServices);
    EXPECT_EQ(characteristics(handle, sim::kSensorService), kSensorCharacteristics);
}

struct BusyCase {
    const char* name;
    bool otherConnectSucceeds;
    int linksAfterClose;  // the other program's link stays; this process's own one ends
};

void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }

class BusyConnectTest : public BluezTest, public ::testing::WithParamInterface<BusyCase> {};

// BlueZ answers InProgress while another program's Connect of the device runs.
TEST_P(BusyConnectTest, OpenWaitsForTheRunningConnect) {
    OtherClient other(privateBus().address());
    fake.holdConnects(kSensor01);
    other.connectLater(FakeBluez::devicePath(kSensor01));
    waitFor([&] { return fake.heldConnects(kSensor01) == 1; });
    DeviceHandle handle = nullptr;
    std::thread opener([&] { handle = open(kSensor01); });
    waitFor([&] { return fake.connectCalls(kSensor01) >= 2; });
    fake.releaseConnects(kSensor01, GetParam().otherConnectSucceeds);
    opener.join();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(services(handle), kSensorServices);
    ble.closeDevice(handle);
    world.settle();
    EXPECT_EQ(world.openConnections(kSensor01), GetParam().linksAfterClose);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, BusyConnectTest,
                         ::testing::Values(BusyCase{"OtherConnectSucceeds", true, 1},
                                           BusyCase{"OtherConnectFails", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AbortCase {
    const char* name;
    int aborts;  // Connects answered le-connection-abort-by-local in a row
    bool opens;
};

void PrintTo(const AbortCase& c, std::ostream* os) { *os << c.name; }

class AbortTest : public BluezTest, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(AbortTest, AnAbortedConnectIsTriedOnceMore) {
    fake.failConnects(kSensor01, GetParam().aborts);
    EXPECT_EQ(open(kSensor01) != nullptr, GetParam().opens);
    EXPECT_EQ(fake.connectCalls(kSensor01), 2);
}

INSTANTIATE_TEST_SUITE_P(Aborts, AbortTest,
                         ::testing::Values(AbortCase{"Once", 1, true}, AbortCase{"Twice", 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Device1.Disconnect ends a link for every client of BlueZ: a link that another program had
// brought up stays at close; one this process brought up ends.
TEST_F(BluezConnectTest, CloseLeavesTheLinkAnotherProgramBroughtUp) {
    OtherClient other(privateBus().address());
    const std::string path = FakeBluez::devicePath(kSensor01);
    ASSERT_TRUE(other.connect(path));
    EXPECT_TRUE(other.connect(path));  // a connected LE device: plain success
    world.settle();
    DeviceHandle handle = open(kSensor01);
    ASSERT_NE(handle, nullptr);
    NotificationLog log;
    ASSERT_EQ(listen(handle, log), kStatusOk);
    ble.closeDevice(handle);
    world.settle();
    EXPECT_EQ(fake.disconnectCalls(kSensor01), 0);
    EXPECT_EQ(world.openConnections(kSensor01), 1);
    EXPECT_EQ(fake.notifySessions(kSensor01, sim::kSensorService, sim::kNotifyChar), 0);

    ASSERT_TRUE(other.disconnect(path));
    world.settle();
    handle = open(kSensor01);
    ASSERT_NE(handle, nullptr);
    ble.closeDevice(handle);
    world.settle();
    EXPECT_EQ(fake.disconnectCalls(kSensor01), 2);
    EXPECT_EQ(world.openConnections(kSensor01), 0);
}

struct ClaimedCase {
    const char* name;
    std::vector<uint16_t> services;  // the device's, in handle order
    uint16_t mtu;  // BlueZ tells the MTU on an exported characteristic; without one, the ATT default
};

void PrintTo(const ClaimedCase& c, std::ostream* os) { *os << c.name; }

class ClaimedServicesTest : public BluezTest, public ::testing::WithParamInterface<ClaimedCase> {};

// BlueZ 5.66 exports no object for GAP, Device Information, Battery and HID, yet the table lists
// them where the device holds them, without characteristics; the other services keep theirs.
TEST_P(ClaimedServicesTest, TableIsTheDevicesWithTheClaimedServicesWithoutCharacteristics) {
    sim::DeviceProfile profile = sim::sensorDevice("Sensor_0E", "C4:7F:0E:21:5A:0E", -55);
    profile.services.resize(1);  // GAP, with its two characteristics
    for (uint16_t uuid : GetParam().services) {
        if (uuid == sim::kGenericAccessService) continue;
        profile.services.push_back({uuid, {{static_cast<uint16_t>(uuid + 1), kPropertyRead, {1}}}});
    }
    DeviceHandle handle = open(world.addDevice(profile));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(services(handle), GetParam().services);
    for (uint16_t uuid : GetParam().services) {
        const bool claimed = uuid == 0x1800 || uuid == 0x180A || uuid == 0x180F || uuid == 0x1812;
        uint16_t listed[8];
        uint16_t count = 8;
        ASSERT_EQ(ble.listCharacteristics(handle, uuid, listed, &count), kStatusOk) << std::hex << uuid;
        EXPECT_EQ(count, claimed ? 0 : 1) << std::hex << uuid;
    }
    uint16_t mtu = 0;
    ASSERT_EQ(ble.readMtu(handle, &mtu), kStatusOk);
    EXPECT_EQ(mtu, GetParam().mtu);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ClaimedServicesTest,
    ::testing::Values(
        ClaimedCase{"GapOnly", {0x1800, 0x1801, 0x000A}, sim::kSensorMtu},
        ClaimedCase{"DeviceInformationAndBattery", {0x1800, 0x1801, 0x180A, 0x180F, 0x000A}, sim::kSensorMtu},
        ClaimedCase{"Keyboard", {0x1800, 0x1801, 0x180A, 0x180F, 0x1812}, sim::kSensorMtu},
        ClaimedCase{"NothingExported", {0x1800, 0x180F}, 23}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvano::ble::test
