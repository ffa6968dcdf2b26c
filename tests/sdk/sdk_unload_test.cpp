// The library loaded and unloaded at run time by a program that does not link it: unloading stops
// the command server and closes open devices, so that neither a datagram nor a notification
// reaches code that is gone. Each case runs in a child process of its own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <TrelvanoBle_SDK.h>
#include <trelvano/ble/sim.h>

#include <chrono>
#include <string>

#include "command_client.h"

namespace trelvano::sdk::test {
namespace {

using namespace std::chrono_literals;

template <typename Function>
Function exported(void* library, const char* name) {
    return reinterpret_cast<Function>(dlsym(library, name));
}

// Which step of the child failed.
enum Step : int { kPassed, kLoad, kServe, kSubscribe, kStillLoaded, kPortHeld };

TEST(SdkUnload, UnloadStopsTheServerAndClosesOpenDevices) {
    const uint16_t txPort = freeUdpPort();
    uint16_t rxPort = freeUdpPort();
    while (rxPort == txPort) rxPort = freeUdpPort();
    writeConfig(configWithPorts(txPort, rxPort));

    const ChildResult child = runInChild([&] {
        ble::sim::World& world = ble::sim::world();
        world.useVirtualClock(true);
        CommandClient client(txPort, rxPort);
        void* library = dlopen(TRELVANO_SDK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return kLoad;
        const auto init = exported<int (*)()>(library, "QRX_SDK_Init");
        const auto notify = exported<int (*)(const char*, int, BLENotifyCallback_TypeDef)>(
            library, "QRX_SDK_registBleNotifyByName");
        const auto write = exported<int (*)(const char*, int, const uint8_t*, int)>(
            library, "QRX_SDK_getBleWriteResultByName");
        if (init() != 0 || client.exchange("scan") != 0 || client.exchange("connect Sensor_01") != 0)
            return kServe;
        // The default callback, inside the library, prints every real-time frame.
        const uint8_t streamRequest[] = {0x2D, 100, 0x1D, 0x08};
        if (notify("Sensor_01", 9, nullptr) != 0 || write("Sensor_01", 9, streamRequest, 4) != 0)
            return kSubscribe;
        world.advance(100ms);

        dlclose(library);
        if (dlopen(TRELVANO_SDK_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD) != nullptr) return kStillLoaded;
        world.advance(1s);
        client.send("notify Nobody");
        return udpPortIsFree(rxPort) ? kPassed : kPortHeld;
    });
    removeConfig();
    EXPECT_EQ(child.exitCode, kPassed) << child.output.substr(0, 2000);
    EXPECT_NE(child.output.find("MSG:2f "), std::string::npos);  // frames came in while it was loaded
}

}  // namespace
}  // namespace trelvano::sdk::test
