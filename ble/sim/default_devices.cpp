// The devices of the default world and the GATT table of a sensor.
#include "sim/sim_world.h"

namespace trelvano::ble::sim {
namespace {

// Appearance values (little-endian, as read): generic sensor, generic keyring.
const std::vector<uint8_t> kSensorAppearance{0x40, 0x05};
// Both values are stored low byte first, so the bytes 0x40, 0x02 read as 0x0240.
const std::vector<uint8_t> kKeyringAppearance{0x40, 0x02};
constexpr uint16_t kBatteryService = 0x180F;
constexpr uint16_t kBatteryLevelChar = 0x2A19;
// 23 is the smallest ATT MTU Bluetooth LE permits; after the 3-byte header, a notification carries
// at most 20 bytes.
constexpr uint16_t kSmallMtu = 23;

ServiceProfile genericAccess(const std::vector<uint8_t>& appearance) {
    // 0x2A00 reads the advertised name whatever its stored value.
    return {kGenericAccessService,
            {{kDeviceNameChar, kPropertyRead, {}}, {kAppearanceChar, kPropertyRead, appearance}}};
}

}  // namespace

// The generic services come first in the table, yet DeviceState skips them when it looks for the
// command and notify characteristics. It therefore picks kCommandChar and kNotifyChar from the
// sensor service.
DeviceProfile sensorDevice(const std::string& name, const std::string& address, int rssi) {
    DeviceProfile profile;
    profile.name = name;
    profile.address = address;
    profile.rssi = rssi;
    profile.mtu = kSensorMtu;
    profile.services = {
        genericAccess(kSensorAppearance),
        {kGenericAttributeService, {{kServiceChangedChar, kPropertyNotify, {}}}},
        {kSensorService, {{kCommandChar, kPropertyWrite, {}}, {kNotifyChar, kPropertyNotify, {}}}},
    };
    profile.firmware = makeSensorFirmware(name, address);
    return profile;
}

// The list runs from the strongest signal to the weakest, -52 down to -86. The sensors get
// firmware here; the other two are plain profiles.
std::vector<DeviceProfile> defaultDevices() {
    std::vector<DeviceProfile> devices{
        sensorDevice("Sensor_01", "C4:7F:0E:21:5A:01", -52),
        sensorDevice("Sensor_02", "C4:7F:0E:21:5A:02", -61),
        sensorDevice("Sensor_03", "C4:7F:0E:21:5A:03", -70),
    };

    DeviceProfile keyfob;
    keyfob.name = "Keyfob-7A";
    keyfob.address = "F0:13:C3:7A:44:10";
    keyfob.rssi = -78;
    keyfob.mtu = kSmallMtu;
    // The battery level reads 87 percent. It can notify but not be written, so this device ends up
    // with a notifyChar and no commandChar.
    keyfob.services = {genericAccess(kKeyringAppearance),
                       {kBatteryService, {{kBatteryLevelChar, kPropertyRead | kPropertyNotify, {87}}}}};
    devices.push_back(std::move(keyfob));

    DeviceProfile unnamed;
    unnamed.address = "5D:A2:91:0C:3E:77";
    unnamed.rssi = -86;
    unnamed.mtu = kSmallMtu;
    unnamed.services = {genericAccess({0x00, 0x00})};
    devices.push_back(std::move(unnamed));
    return devices;
}

}  // namespace trelvano::ble::sim
