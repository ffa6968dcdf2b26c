#include "sdk_test_support.h"

#include "backend_under_test.h"

#include <cstring>

namespace trelvano::sdk::test {

ble::sim::World& freshWorld() {
    ble::sim::World& world = ble::test::testWorld();
    world.reset();
    world.useVirtualClock(true);
    // reset() places its devices on the real clock, a few microseconds apart, so a scan may hear
    // them in any order; devices placed at one instant of the virtual clock are heard in the
    // order they were placed.
    world.removeAllDevices();
    world.addDevice(ble::sim::sensorDevice("Sensor_01", "C4:7F:0E:21:5A:01", -52));
    world.addDevice(ble::sim::sensorDevice("Sensor_02", "C4:7F:0E:21:5A:02", -61));
    world.addDevice(ble::sim::sensorDevice("Sensor_03", "C4:7F:0E:21:5A:03", -70));
    QRX_SDK_resetCachedDevice();
    return world;
}

BLEDevices_TypeDef tableEntry(int index) {
    BLEDevices_TypeDef entry;
    std::memcpy(&entry, &QRX_SDK_getBleDevs()[index], sizeof entry);
    QRX_SDK_getBleDevs();
    return entry;
}

std::string entryName(int index) { return tableEntry(index).name; }

std::string deviceId(const std::string& address) { return "hci0-" + address; }

}  // namespace trelvano::sdk::test
