// The backend a process takes when TRELVANO_BLE_BACKEND is unset: BlueZ when the bus has it with
// an adapter, else the simulated central, said on one line of standard output. The bus is a
// private one (TRELVANO_BLUEZ_BUS_ADDRESS), with the fake BlueZ when started "with-bluez".
#include "backend_choice_output.h"
#include "fake_bluez.h"
#include "private_bus.h"

#include <trelvano/ble/central.h>
#include <trelvano/ble/sim.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace trelvano::ble;

bool g_withBluez = false;
std::string g_printed;

TEST(BackendChoice, IsSaidOnOneLine) {
    EXPECT_EQ(g_printed, g_withBluez ? "BLE backend: bluez (BlueZ adapter hci0)\r\n"
                                     : "BLE backend: sim (BlueZ is not running)\r\n");
}

TEST(BackendChoice, TheChosenBackendAnswers) {
    EXPECT_EQ(&central() == &sim::simulatedCentral(), !g_withBluez);
    EXPECT_TRUE(central().isRadioOn());
    DeviceHandle sensor = central().openDevice("hci0-C4:7F:0E:21:5A:01", nullptr);
    EXPECT_NE(sensor, nullptr);
    central().closeDevice(sensor);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    g_withBluez = argc > 1 && std::string(argv[1]) == "with-bluez";
    trelvano::ble::test::PrivateBus bus;
    setenv("TRELVANO_BLUEZ_BUS_ADDRESS", bus.address().c_str(), 1);
    unsetenv("TRELVANO_BLE_BACKEND");
    std::unique_ptr<trelvano::ble::test::FakeBluez> fake;
    if (g_withBluez) fake = std::make_unique<trelvano::ble::test::FakeBluez>(bus.address());
    g_printed = trelvano::ble::test::chooseBackendCapturing(stdout);
    return RUN_ALL_TESTS();
}
