// A process whose TRELVANO_BLE_BACKEND names no known backend: one line on stderr, and a central
// without a controller.
#include "backend_choice_output.h"

#include <trelvano/ble/central.h>
#include <trelvano/ble/sim.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Filled by main() before the tests run, because the message comes when the backend is chosen, not
// when a test uses it.
std::string selectionMessage;

TEST(UnknownBackend, SaysSoOnOneLine) {
    EXPECT_NE(selectionMessage.find("\"bluez-test\""), std::string::npos) << selectionMessage;
    EXPECT_NE(selectionMessage.find("TRELVANO_BLE_BACKEND"), std::string::npos) << selectionMessage;
    // Must come before the next check: for an empty string size() - 1 wraps to the value of npos,
    // which is also what find() returns, so the comparison would pass.
    ASSERT_FALSE(selectionMessage.empty());
    EXPECT_EQ(selectionMessage.find('\n'), selectionMessage.size() - 1);
}

TEST(UnknownBackend, CentralHasNoController) {
    using namespace trelvano::ble;
    sim::world().reset();  // the simulated world exists, but this process's central does not use it
    Central& ble = central();
    EXPECT_FALSE(ble.isRadioOn());
    EXPECT_EQ(ble.controllerVersion(), 0);
    EXPECT_FALSE(ble.isLowEnergySupported());

    ScanRecord records[8];
    int count = 8;
    ble.enumerateDevices(100, "", records, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ble.openDevice("hci0-C4:7F:0E:21:5A:01", nullptr), nullptr);

    // No device can be opened here, so a made-up non-null handle is used. The calls must fail, and
    // closeDevice() must accept it, without following the pointer.
    auto* handle = reinterpret_cast<DeviceHandle>(0x10000);
    uint16_t uuids[4];
    uint16_t uuidCount = 4;
    int properties = 0;
    uint8_t buffer[4];
    uint32_t length = 4;
    uint16_t mtu = 0;
    EXPECT_NE(ble.listServices(handle, uuids, &uuidCount), kStatusOk);
    EXPECT_NE(ble.listCharacteristics(handle, 0x000A, uuids, &uuidCount), kStatusOk);
    EXPECT_NE(ble.characteristicProperties(handle, 0x000A, 0x000B, &properties), kStatusOk);
    EXPECT_NE(ble.writeCharacteristic(handle, 0x000A, 0x000C, 0, buffer, 1), kStatusOk);
    EXPECT_NE(ble.readCharacteristic(handle, 0x1800, 0x2A00, buffer, &length), kStatusOk);
    EXPECT_NE(ble.subscribe(handle, 0x000A, 0x000B, nullptr, nullptr), kStatusOk);
    EXPECT_NE(ble.readMtu(handle, &mtu), kStatusOk);
    ble.closeDevice(handle);
}

}  // namespace

int main(int argc, char** argv) {
    // Set before the backend is chosen, replacing a value the process may have inherited; the
    // choice on the next line reads it.
    setenv("TRELVANO_BLE_BACKEND", "bluez-test", 1);
    selectionMessage = trelvano::ble::test::chooseBackendCapturing(stderr);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
