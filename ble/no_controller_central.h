// The central of a process whose backend is unknown: a PC without a Bluetooth controller.
#pragma once

#include <trelvano/ble/central.h>

namespace trelvano::ble {

Central& noControllerCentral();

}  // namespace trelvano::ble
