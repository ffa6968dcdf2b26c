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
// For cases that use the characteristics of the services BlueZ's own profiles claim (GAP's name, a
// battery level): over BlueZ, a BlueZ that exports them too (5.80 with ExportClaimedServices), from
// the next connect on; the simulated central lists them anyway. A reset ends it.
void exportClaimedServices();

}  // namespace trelvano::ble::test
