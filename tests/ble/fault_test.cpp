// Injected failures and controller conditions: each fault fails its operation, narrowed to one
// service or characteristic when asked, and leaves the rest working.
#include "ble_test_support.h"

namespace trelvano::ble::test {
namespace {

using Operation = std::function<uint8_t(Central&, DeviceHandle)>;

// The count goes in as the room in uuids and comes back as the number filled in. The operations in
// this group drop what they fetched and hand back only the status, which is all a fault case
// compares.
uint8_t listServicesOf(Central& ble, DeviceHandle handle) {
    uint16_t uuids[16];
    uint16_t count = 16;
    return ble.listServices(handle, uuids, &count);
}

// The service is captured by value because the case table builds its operations before there is a
// central or a handle; both arrive when the test runs the operation.
Operation listCharacteristicsOf(uint16_t service) {
    return [service](Central& ble, DeviceHandle handle) {
        uint16_t uuids[16];
        uint16_t count = 16;
        return ble.listCharacteristics(handle, service, uuids, &count);
    };
}

Operation propertiesOf(uint16_t service, uint16_t characteristic) {
    return [=](Central& ble, DeviceHandle handle) {
        int properties = 0;
        return ble.characteristicProperties(handle, service, characteristic, &properties);
    };
}

// The service is fixed to generic access, so only its characteristics, such as the device name and
// the appearance, can succeed here.
Operation readOf(uint16_t characteristic) {
    return [=](Central& ble, DeviceHandle handle) {
        uint8_t buffer[64];
        uint32_t length = sizeof buffer;
        return ble.readCharacteristic(handle, sim::kGenericAccessService, characteristic, buffer, &length);
    };
}

uint8_t writeCommand(Central& ble, DeviceHandle handle) {
    const uint8_t command = 0x01;
    return ble.writeCharacteristic(handle, sim::kSensorService, sim::kCommandChar, kWriteWithoutResponse,
                                   &command, 1);
}

// The callback touches nothing and the context is null, so a subscription that stays on after the
// call refers to no data that has gone.
Operation subscribeTo(uint16_t service, uint16_t characteristic) {
    return [=](Central& ble, DeviceHandle handle) {
        return ble.subscribe(
            handle, service, characteristic, [](void*, const uint8_t*, uint32_t) {}, nullptr);
    };
}

uint8_t readMtuOf(Central& ble, DeviceHandle handle) {
    uint16_t mtu = 0;
    return ble.readMtu(handle, &mtu);
}

// One row of the fault table. Where uuid narrows the fault, spared is the same kind of operation
// on another uuid: the Read row breaks the device name and still reads the appearance. Where uuid
// is kAnyUuid, spared is a different kind of operation: the Write row still reads the name.
struct FaultCase {
    const char* name;
    sim::Fault fault;
    uint16_t uuid;
    Operation hit;     // fails while the fault is on
    Operation spared;  // works all the time
    // BlueZ answers lists and properties from its objects, and a subscription that is on stays on:
    // such a fault of the device cannot reach a connected central through BlueZ.
    bool simOnly = false;
};

// GoogleTest finds this by argument type and prints the row's name; otherwise it would dump the
// bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class FaultTest : public BleTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, FailsItsOperationUntilCleared) {
    const FaultCase& c = GetParam();
    if (c.simOnly && overBluez()) GTEST_SKIP() << "BlueZ does not pass this fault on";
    // This has to precede open(), since the export counts from the next connect on, and the Read
    // and Write rows read generic access characteristics.
    exportClaimedServices();
    DeviceHandle handle = open(kSensor01);
    ASSERT_NE(handle, nullptr);
    // Success before the fault shows that the failure below comes from the fault and not from a
    // wrong uuid or a bad handle. The same handle serves to the end, so a fault must act on a link
    // that is already open and clearing it must need no reconnect.
    EXPECT_EQ(c.hit(ble, handle), kStatusOk);
    world.setFault(kSensor01, c.fault, true, c.uuid);
    EXPECT_NE(c.hit(ble, handle), kStatusOk);
    EXPECT_EQ(c.spared(ble, handle), kStatusOk);
    // Another device is not affected.
    EXPECT_EQ(c.hit(ble, open("hci0-C4:7F:0E:21:5A:02")), kStatusOk);
    // Cleared with the same uuid it was set with, so a narrowed fault is matched exactly.
    world.setFault(kSensor01, c.fault, false, c.uuid);
    EXPECT_EQ(c.hit(ble, handle), kStatusOk);
}

using sim::Fault;
// The meaning of uuid follows the kind of fault: a service for CharacteristicList, a
// characteristic for Properties, Read and Subscribe. The names become part of the test names, so
// they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultTest,
    ::testing::Values(
        FaultCase{"ServiceList", Fault::ServiceList, sim::kAnyUuid, listServicesOf, readMtuOf, true},
        FaultCase{"CharacteristicListAny", Fault::CharacteristicList, sim::kAnyUuid,
                  listCharacteristicsOf(sim::kSensorService), listServicesOf, true},
        FaultCase{"CharacteristicListOneService", Fault::CharacteristicList, sim::kGenericAttributeService,
                  listCharacteristicsOf(sim::kGenericAttributeService),
                  listCharacteristicsOf(sim::kSensorService), true},
        FaultCase{"Properties", Fault::Properties, sim::kNotifyChar,
                  propertiesOf(sim::kSensorService, sim::kNotifyChar),
                  propertiesOf(sim::kSensorService, sim::kCommandChar), true},
        FaultCase{"Read", Fault::Read, sim::kDeviceNameChar, readOf(sim::kDeviceNameChar),
                  readOf(sim::kAppearanceChar)},
        FaultCase{"Write", Fault::Write, sim::kAnyUuid, writeCommand, readOf(sim::kDeviceNameChar)},
        FaultCase{"Subscribe", Fault::Subscribe, sim::kNotifyChar,
                  subscribeTo(sim::kSensorService, sim::kNotifyChar),
                  subscribeTo(sim::kGenericAttributeService, sim::kServiceChangedChar), true},
        FaultCase{"Mtu", Fault::Mtu, sim::kAnyUuid, readMtuOf, listServicesOf}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BleTest, FailedWritesAreNotLogged) {
    // The fault is in place before the device is opened, so the link must still come up and only
    // the write may fail.
    world.setFault(kSensor01, sim::Fault::Write, true);
    EXPECT_NE(writeCommand(ble, open(kSensor01)), kStatusOk);
    EXPECT_TRUE(world.writes().empty());
}

// The condition is applied to the world before the open. The struct does not own deviceId, which
// may be null, so the string behind it must outlive the case.
struct OpenFailureCase {
    const char* name;
    std::function<void(sim::World&)> apply;
    const char* deviceId;
};

void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class OpenFailureTest : public BleTest, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailureTest, OpenGivesNullAndNoCallback) {
    GetParam().apply(world);
    EXPECT_EQ(ble.openDevice(GetParam().deviceId, recordConnection), nullptr);
    // A callback queued by the failed open would run here; without this step the check below could
    // pass too early.
    world.settle();
    EXPECT_TRUE(connectionEvents().empty());
    // The sensor is checked even in the rows that ask for another id, so an unknown or incomplete
    // id must not end up connected to it.
    EXPECT_EQ(world.openConnections(kSensor01), 0);
}

// The rows cover the controller's state, the device's state and the id itself.
// AddressWithoutAdapter gives the sensor's own address without the hci0- prefix, which must not be
// enough to find it.
INSTANTIATE_TEST_SUITE_P(
    Conditions, OpenFailureTest,
    ::testing::Values(
        OpenFailureCase{"OpenFault", [](sim::World& w) { w.setFault(kSensor01, sim::Fault::Open, true); },
                        kSensor01.c_str()},
        OpenFailureCase{"RadioOff", [](sim::World& w) { w.setRadioOn(false); }, kSensor01.c_str()},
        OpenFailureCase{"NoLowEnergy", [](sim::World& w) { w.setLowEnergySupported(false); },
                        kSensor01.c_str()},
        OpenFailureCase{"NotAdvertising", [](sim::World& w) { w.setAdvertising(kSensor01, false); },
                        kSensor01.c_str()},
        OpenFailureCase{"Removed", [](sim::World& w) { w.removeDevice(kSensor01); }, kSensor01.c_str()},
        OpenFailureCase{"UnknownId", [](sim::World&) {}, "hci0-00:00:00:00:00:00"},
        OpenFailureCase{"AddressWithoutAdapter", [](sim::World&) {}, "C4:7F:0E:21:5A:01"},
        OpenFailureCase{"NullId", [](sim::World&) {}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BleTest, ConnectedDeviceThatStoppedAdvertisingOpensAgain) {
    ASSERT_NE(open(kSensor01), nullptr);
    // The open link makes the difference: in the NotAdvertising row above nothing is connected
    // yet, and the same call makes the open fail.
    world.setAdvertising(kSensor01, false);
    EXPECT_NE(open(kSensor01), nullptr);
    EXPECT_EQ(world.openConnections(kSensor01), overBluez() ? 1 : 2);  // BlueZ: one link, two handles
}

TEST_F(BleTest, ControllerReportsWhatTheTestSets) {
    for (int code = 0; code <= 13; ++code) {
        world.setControllerVersion(static_cast<uint8_t>(code));
        EXPECT_EQ(ble.controllerVersion(), code);
    }
    // The top of the uint8_t range must come back unchanged too, not cut to the codes in the loop.
    world.setControllerVersion(255);
    EXPECT_EQ(ble.controllerVersion(), 255);
    world.setLowEnergySupported(false);
    EXPECT_FALSE(ble.isLowEnergySupported());
    world.setRadioOn(false);
    EXPECT_FALSE(ble.isRadioOn());
    // Low energy support is still off here, so the radio's answer must not depend on it.
    world.setRadioOn(true);
    EXPECT_TRUE(ble.isRadioOn());
}

}  // namespace
}  // namespace trelvano::ble::test
