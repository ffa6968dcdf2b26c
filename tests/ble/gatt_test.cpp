// GATT access on an open device: the sensor's table, properties, reads, MTU, writes and their log,
// and devices with more services and characteristics than the SDK keeps.
#include "ble_test_support.h"

namespace trelvano::ble::test {
namespace {

// The list helpers take a handle, while read() and write() go through the sensor member; a test
// that wants them on another device points sensor at it.
class GattTest : public BleTest {
protected:
    void SetUp() override {
        BleTest::SetUp();
        exportClaimedServices();
        sensor = open(kSensor01);
        // A fatal failure in SetUp keeps the test body from running, so the tests use sensor
        // without checking it.
        ASSERT_NE(sensor, nullptr);
    }

    // The capacity goes in through count and the number filled in comes back, so the vector
    // shrinks to what was listed: capacity 32 with three services gives three entries. The check
    // is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    std::vector<uint16_t> services(DeviceHandle handle, uint16_t capacity = 32) {
        std::vector<uint16_t> uuids(capacity);
        uint16_t count = capacity;
        EXPECT_EQ(ble.listServices(handle, uuids.data(), &count), kStatusOk);
        uuids.resize(count);
        return uuids;
    }

    // A failed listing fails the test here, so a test that expects failure calls
    // listCharacteristics itself.
    std::vector<uint16_t> characteristics(DeviceHandle handle, uint16_t service, uint16_t capacity = 32) {
        std::vector<uint16_t> uuids(capacity);
        uint16_t count = capacity;
        EXPECT_EQ(ble.listCharacteristics(handle, service, uuids.data(), &count), kStatusOk);
        uuids.resize(count);
        return uuids;
    }

    // value changes only on success; after a failed read it still holds what the caller had. The
    // status is returned unchecked, so both outcomes can be tested. Bytes beyond the capacity are
    // cut, not reported as an error.
    uint8_t read(uint16_t service, uint16_t characteristic, std::string& value, uint32_t capacity = 512) {
        std::vector<uint8_t> buffer(capacity);
        uint32_t length = capacity;
        const uint8_t status =
            ble.readCharacteristic(sensor, service, characteristic, buffer.data(), &length);
        if (status == kStatusOk) value.assign(buffer.begin(), buffer.begin() + length);
        return status;
    }

    // An empty vector goes out as length 0 with a data pointer that may be null, and the layer has
    // to accept that.
    uint8_t write(uint16_t service, uint16_t characteristic, const std::vector<uint8_t>& bytes) {
        return ble.writeCharacteristic(sensor, service, characteristic, kWriteWithoutResponse, bytes.data(),
                                       static_cast<uint32_t>(bytes.size()));
    }

    DeviceHandle sensor = nullptr;
};

TEST_F(GattTest, SensorTableInTheLibrarysOrder) {
    struct Expected {
        uint16_t service;
        std::vector<std::pair<uint16_t, int>> characteristics;  // uuid, properties
    };
    // The order of the rows and of the characteristics in them is part of the test, since both are
    // compared position by position.
    const std::vector<Expected> table{
        {sim::kGenericAccessService,
         {{sim::kDeviceNameChar, kPropertyRead}, {sim::kAppearanceChar, kPropertyRead}}},
        {sim::kGenericAttributeService, {{sim::kServiceChangedChar, kPropertyNotify}}},
        {sim::kSensorService, {{sim::kCommandChar, kPropertyWrite}, {sim::kNotifyChar, kPropertyNotify}}},
    };
    std::vector<uint16_t> expectedServices;
    for (const Expected& service : table) expectedServices.push_back(service.service);
    EXPECT_EQ(services(sensor), expectedServices);

    for (const Expected& service : table) {
        const auto uuids = characteristics(sensor, service.service);
        // This must stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(uuids.size(), service.characteristics.size());
        for (size_t i = 0; i < uuids.size(); ++i) {
            EXPECT_EQ(uuids[i], service.characteristics[i].first);
            // Starts at a value that no row expects, so a call that reports success without
            // filling it in is caught.
            int properties = -1;
            EXPECT_EQ(ble.characteristicProperties(sensor, service.service, uuids[i], &properties),
                      kStatusOk);
            EXPECT_EQ(properties, service.characteristics[i].second) << std::hex << uuids[i];
        }
    }
    uint16_t mtu = 0;
    EXPECT_EQ(ble.readMtu(sensor, &mtu), kStatusOk);
    EXPECT_EQ(mtu, sim::kSensorMtu);
}

TEST_F(GattTest, ListsAreCutToTheCapacity) {
    // Too little room is not an error: with room for two of the three services the call succeeds
    // and gives the first two.
    EXPECT_EQ(services(sensor, 2),
              (std::vector<uint16_t>{sim::kGenericAccessService, sim::kGenericAttributeService}));
    EXPECT_EQ(characteristics(sensor, sim::kSensorService, 1), (std::vector<uint16_t>{sim::kCommandChar}));
    uint16_t count = 4;
    // The service is not in the sensor's table. The call gets a null buffer, so it must fail
    // before it stores a uuid, and it must leave count at 4.
    EXPECT_NE(ble.listCharacteristics(sensor, 0x1234, nullptr, &count), kStatusOk);
    EXPECT_EQ(count, 4);
}

TEST_F(GattTest, ReadsTheAdvertisedNameAndCutsToTheCapacity) {
    std::string value;
    EXPECT_EQ(read(sim::kGenericAccessService, sim::kDeviceNameChar, value), kStatusOk);
    EXPECT_EQ(value, "Sensor_01");
    // With room for 3 bytes, the nine of Sensor_01 are cut to the first three and the read still
    // succeeds.
    EXPECT_EQ(read(sim::kGenericAccessService, sim::kDeviceNameChar, value, 3), kStatusOk);
    EXPECT_EQ(value, "Sen");
    EXPECT_EQ(read(sim::kGenericAccessService, sim::kAppearanceChar, value), kStatusOk);
    EXPECT_EQ(value.size(), 2u);
    // The new name must show on the link that is already open, so a value kept from the earlier
    // reads would fail here.
    world.setAdvertisedName(kSensor01, "Sensor_77");
    EXPECT_EQ(read(sim::kGenericAccessService, sim::kDeviceNameChar, value), kStatusOk);
    EXPECT_EQ(value, "Sensor_77");

    // Not readable, or not there: failure, the caller's length untouched.
    for (const auto& [service, characteristic] :
         std::vector<std::pair<uint16_t, uint16_t>>{{sim::kSensorService, sim::kCommandChar},
                                                    {sim::kSensorService, sim::kNotifyChar},
                                                    {sim::kSensorService, 0x2A00},
                                                    {0x1234, sim::kDeviceNameChar}}) {
        uint8_t buffer[8];
        uint32_t length = 8;
        // A characteristic is looked up within its service: the last row asks for the device name,
        // which the sensor has, under a service it lacks, and must fail.
        EXPECT_NE(ble.readCharacteristic(sensor, service, characteristic, buffer, &length), kStatusOk);
        EXPECT_EQ(length, 8u);
    }
}

TEST_F(GattTest, TwoHundredByteNameReadsWhole) {
    const std::string name(200, 'x');
    const std::string id = world.addDevice(sim::sensorDevice(name, "C4:7F:0E:21:5A:20", -60));
    // read() uses the member, so it has to point at the new device. The 200 bytes fit the helper's
    // default room of 512, so nothing may be cut.
    sensor = open(id);
    std::string value;
    EXPECT_EQ(read(sim::kGenericAccessService, sim::kDeviceNameChar, value), kStatusOk);
    EXPECT_EQ(value, name);
}

TEST_F(GattTest, WritesAreLoggedWhenTheyReachTheDevice) {
    EXPECT_EQ(write(sim::kSensorService, sim::kCommandChar, {0x01, 0x02}), kStatusOk);
    EXPECT_EQ(write(sim::kSensorService, sim::kCommandChar, {}), kStatusOk);
    EXPECT_NE(write(sim::kSensorService, sim::kNotifyChar, {0x03}), kStatusOk);  // no write property
    EXPECT_NE(write(sim::kGenericAccessService, sim::kDeviceNameChar, {0x04}), kStatusOk);  // read only
    EXPECT_NE(write(sim::kSensorService, 0x00FF, {0x05}), kStatusOk);
    // A null pointer is refused when the length says there are 3 bytes, whereas the empty write
    // above, with length 0, succeeds.
    EXPECT_NE(ble.writeCharacteristic(sensor, sim::kSensorService, sim::kCommandChar, 0, nullptr, 3),
              kStatusOk);

    const auto writes = world.writes();
    // Six writes were tried and two succeeded; the log keeps those two in the order they were
    // sent. The later checks index into it, so a wrong size has to end the test.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].deviceId, kSensor01);
    EXPECT_EQ(writes[0].serviceUuid, sim::kSensorService);
    EXPECT_EQ(writes[0].charUuid, sim::kCommandChar);
    EXPECT_EQ(writes[0].writeType, kWriteWithoutResponse);
    EXPECT_EQ(writes[0].data, (std::vector<uint8_t>{0x01, 0x02}));
    EXPECT_TRUE(writes[1].data.empty());
    world.clearWrites();
    EXPECT_TRUE(world.writes().empty());
}

// The simulated central sends a write without response in one PDU or not at all; BlueZ turns a
// longer value into a long write, so over BlueZ it goes as a write with response where the
// characteristic takes one (the sensor's command characteristic takes both kinds).
TEST_F(GattTest, WriteLongerThanOnePdu) {
    // The largest value that fits one PDU: an MTU of 23, for example, would leave 20 bytes. The
    // first write fills it exactly and the second is one byte over.
    const size_t room = sim::kSensorMtu - 3;  // the ATT header takes 3 bytes
    EXPECT_EQ(write(sim::kSensorService, sim::kCommandChar, std::vector<uint8_t>(room, 0xAA)), kStatusOk);
    const uint8_t longer =
        write(sim::kSensorService, sim::kCommandChar, std::vector<uint8_t>(room + 1, 0xAA));
    const auto writes = world.writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.front().writeType, kWriteWithoutResponse);
    if (overBluez()) {
        EXPECT_EQ(longer, kStatusOk);
        ASSERT_EQ(writes.size(), 2u);
        EXPECT_EQ(writes[1].writeType, kWriteWithResponse);
        EXPECT_EQ(writes[1].data.size(), room + 1);
    } else {
        EXPECT_NE(longer, kStatusOk);
        // The refused write leaves no entry, and no shortened one either.
        EXPECT_EQ(writes.size(), 1u);
    }
}

TEST_F(GattTest, DeviceWithManyServicesAndCharacteristics) {
    sim::DeviceProfile profile;
    profile.name = "Wide";
    profile.address = "AA:BB:CC:DD:EE:01";
    // Makes services 0x2000 to 0x2010, one more than the 16 asked for first below.
    for (uint16_t s = 0; s < 17; ++s) profile.services.push_back({static_cast<uint16_t>(0x2000 + s), {}});
    for (uint16_t c = 0; c < 10; ++c) {
        // Index 5 is service 0x2005, the one listed below; it gets characteristics 0x3000 to
        // 0x3009. The other services stay empty.
        profile.services[5].characteristics.push_back({static_cast<uint16_t>(0x3000 + c), kPropertyRead, {}});
    }
    DeviceHandle wide = open(world.addDevice(profile));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(services(wide, 16).size(), 16u);
    EXPECT_EQ(services(wide, 20).size(), 17u);
    EXPECT_EQ(characteristics(wide, 0x2005, 20).size(), 10u);
    EXPECT_EQ(characteristics(wide, 0x2005, 8).size(), 8u);
    // A service without characteristics is listed with success and a count of 0, unlike an unknown
    // service, which fails.
    EXPECT_TRUE(characteristics(wide, 0x2000).empty());
}

TEST_F(GattTest, ReadingASubscribedCharacteristicNotifiesNothing) {
    // The keyfob's battery level (service 0x180F, characteristic 0x2A19) reads and notifies.
    DeviceHandle keyfob = open(kKeyfob);
    NotificationLog log;
    // Subscribed before the read, so that a value delivered both as the answer and as a
    // notification would land in the log.
    ASSERT_EQ(ble.subscribe(keyfob, 0x180F, 0x2A19, recordNotification, &log), kStatusOk);
    uint8_t level = 0;
    uint32_t length = 1;
    EXPECT_EQ(ble.readCharacteristic(keyfob, 0x180F, 0x2A19, &level, &length), kStatusOk);
    EXPECT_EQ(level, 87);
    // Gives a stray notification the chance to arrive before the log is checked.
    world.settle();
    EXPECT_TRUE(log.values().empty());
}

TEST_F(GattTest, MtuIsPerDevice) {
    DeviceHandle keyfob = open(kKeyfob);
    uint16_t mtu = 0;
    EXPECT_EQ(ble.readMtu(keyfob, &mtu), kStatusOk);
    EXPECT_EQ(mtu, 23);
    // The sensor was opened first and is asked last, with both links up, so opening the keyfob
    // must not change its MTU.
    EXPECT_EQ(ble.readMtu(sensor, &mtu), kStatusOk);
    EXPECT_EQ(mtu, sim::kSensorMtu);
}

}  // namespace
}  // namespace trelvano::ble::test
