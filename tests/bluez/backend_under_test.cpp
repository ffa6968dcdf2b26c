/*
 * Chooses, once per process, the world the tests drive. Over BlueZ, the first testWorld() starts a
 * private bus, points the layer at it through the environment and sets the fake BlueZ and its
 * world on top. fakeBluez() and privateBus() call testWorld() first, so the setup is whole
 * whichever comes first.
 */
#include "backend_under_test.h"

#include "fake_world.h"

#include <trelvano/ble/bluez.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace trelvano::ble::test {
namespace {

struct Harness {
    Harness() {
        if (bus.address().empty()) {
            std::fprintf(stderr, "the private bus did not start (is dbus-daemon installed?)\n");
            std::abort();
        }
        setenv("TRELVANO_BLUEZ_BUS_ADDRESS", bus.address().c_str(), 1);
        fake = std::make_unique<FakeBluez>(bus.address());
        world = std::make_unique<FakeWorld>(*fake);
    }

    // Members are destroyed in reverse, so the world goes before the fake it refers to, and the
    // fake before its bus.
    PrivateBus bus;
    std::unique_ptr<FakeBluez> fake;
    std::unique_ptr<FakeWorld> world;
};

// Built before the layer's central, so that the central ends (and disconnects) before the fake.
Harness& harness() {
    static Harness instance;
    return instance;
}

}  // namespace

bool overBluez() {
    const char* backend = std::getenv("TRELVANO_BLE_BACKEND");
    return backend != nullptr && std::strcmp(backend, "bluez") == 0;
}

sim::World& testWorld() {
    static sim::World* const chosen = []() -> sim::World* {
        if (!overBluez()) return &sim::world();
        Harness& started = harness();
        // The raw pointer stays valid because the harness is static and keeps its fake.
        bluez::setDiscoveryWait(
            [fake = started.fake.get()](std::chrono::milliseconds limit, const std::function<bool()>&) {
                fake->discover(limit);
            });
        return started.world.get();
    }();
    return *chosen;
}

FakeBluez& fakeBluez() {
    testWorld();
    return *harness().fake;
}

void exportClaimedServices() {
    if (overBluez()) fakeBluez().exportClaimedServices(true);
}

PrivateBus& privateBus() {
    testWorld();
    return harness().bus;
}

}  // namespace trelvano::ble::test
