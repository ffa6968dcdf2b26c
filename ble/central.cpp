// Backend selection: once per process, from TRELVANO_BLE_BACKEND ("sim", "bluez", or unset).
#include <trelvano/ble/central.h>

#include "bluez/bluez_central.h"
#include "no_controller_central.h"
#include "sim/sim_world.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace trelvano::ble {
namespace {

constexpr const char* kBackendVariable = "TRELVANO_BLE_BACKEND";

// Unset: BlueZ when it has an adapter, else the simulated central; the choice goes to stdout.
Central& chooseByBus() {
    std::string why;
    if (bluez::bluezAdapterAvailable(why)) {
        std::printf("BLE backend: bluez (%s)\r\n", why.c_str());
        return bluez::bluezCentral();
    }
    std::printf("BLE backend: sim (%s)\r\n", why.c_str());
    return sim::simWorld();
}

Central& chooseBackend() {
    const char* backend = std::getenv(kBackendVariable);
    if (backend == nullptr || *backend == '\0') return chooseByBus();
    if (std::strcmp(backend, "sim") == 0) return sim::simWorld();
    if (std::strcmp(backend, "bluez") == 0) return bluez::bluezCentral();
    std::fprintf(stderr, "%s: unknown BLE backend \"%s\"; running without a Bluetooth controller\n",
                 kBackendVariable, backend);
    return noControllerCentral();
}

}  // namespace

Central& central() {
    static Central& chosen = chooseBackend();
    return chosen;
}

}  // namespace trelvano::ble
