// Backend selection: once per process, from TRELVANO_BLE_BACKEND.
#include <trelvano/ble/central.h>

#include "no_controller_central.h"
#include "sim/sim_world.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace trelvano::ble {
namespace {

constexpr const char* kBackendVariable = "TRELVANO_BLE_BACKEND";

Central& chooseBackend() {
    const char* backend = std::getenv(kBackendVariable);
    if (backend == nullptr || *backend == '\0' || std::strcmp(backend, "sim") == 0) return sim::simWorld();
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
