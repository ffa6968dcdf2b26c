// When the library is unloaded or the process ends, the command server's thread is stopped and
// joined and every open device is closed, so that neither that thread nor a callback of the BLE
// layer runs into this library's code once it is gone.
//
// The receive thread waits for datagrams and for its stop event together, so it stops at once
// when idle, and a command it runs holds the SDK lock only around calls that do not wait for the
// layer's threads. At exit this runs after the simulated central has stopped its thread (a
// process loads this library before it first uses the central, whose exit handler, set up on that
// first use, therefore runs first); from then on the central's waits return at once, so neither
// the join nor the closes hang, not even when exit() is called from one of the layer's callbacks.
#include "command_server.h"
#include "sdk_operations.h"

namespace trelvano::sdk {
namespace {

struct SdkLifetime {
    ~SdkLifetime() {
        stopCommandServer();
        SdkLock lock = lockSdk();
        closeOpenDevices(lock);
    }
};

SdkLifetime g_lifetime;

}  // namespace
}  // namespace trelvano::sdk
