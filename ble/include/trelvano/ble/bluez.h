// The BlueZ backend of central(): Bluetooth LE through BlueZ's D-Bus API (org.bluez) on the system
// bus, or on the bus that TRELVANO_BLUEZ_BUS_ADDRESS names. What is declared here serves tests that
// run the backend against a fake BlueZ on a private bus.
#pragma once

#include <chrono>
#include <functional>

namespace trelvano::ble::bluez {

// How the backend spends the time a discovery runs: up to limit, or less once done() holds (a
// device it looks for has appeared). By default it waits on the steady clock; a fake radio runs
// that time on its own clock, reporting as BlueZ does what advertised meanwhile.
using DiscoveryWait = std::function<void(std::chrono::milliseconds limit, const std::function<bool()>& done)>;
void setDiscoveryWait(DiscoveryWait wait);

// How long an open may take, from its Connect to the whole GATT table (30 s unless set), so that
// tests can meet a Connect that BlueZ answers after it without waiting that long.
void setOpenLimit(std::chrono::milliseconds limit);

// Returns once every message BlueZ sent before the call has been handled and the callbacks it
// caused have run. Not on the layer's thread.
void settle();

}  // namespace trelvano::ble::bluez
