// The backend a test process runs the BLE layer on. TRELVANO_BLE_BACKEND=bluez runs it on BlueZ,
// here the fake BlueZ on a private bus that the first use of testWorld() starts (before the
// layer's central is chosen); otherwise on the simulated central.
#pragma once

#include "fake_bluez.h"
#include "private_bus.h"

#include <trelvano/ble/sim.h>

namespace trelvano::ble::test {

bool overBluez();
// The simulated world the tests drive; over BlueZ, the world behind the fake BlueZ.
sim::World& testWorld();
// Over BlueZ only: the fake BlueZ and its bus.
FakeBluez& fakeBluez();
PrivateBus& privateBus();

}  // namespace trelvano::ble::test
