/*
 * Drives the simulated world and the fake BlueZ in step: a change is made in the world first, the
 * fake then follows, and settle() runs the callbacks out before the call returns, except in
 * setAdvertisedName, which does not settle.
 */
#include "fake_world.h"

#include <trelvano/ble/bluez.h>

namespace trelvano::ble::test {

FakeWorld::FakeWorld(FakeBluez& fake) : world_(sim::world()), fake_(fake) {}

void FakeWorld::reset() {
    world_.reset();
    fake_.reset();
    settle();
}

void FakeWorld::setRadioOn(bool on) {
    world_.setRadioOn(on);
    fake_.radioSwitched();
    settle();
}

std::string FakeWorld::addDevice(sim::DeviceProfile profile) {
    // Copied before the move below, which leaves profile.name unspecified.
    const std::string name = profile.name;
    std::string id = world_.addDevice(std::move(profile));
    fake_.setFullName(id, name);
    fake_.syncDevices();
    // The layer hears of the device before the caller uses its id.
    settle();
    return id;
}

void FakeWorld::setAdvertisedName(const std::string& deviceId, const std::string& name) {
    world_.setAdvertisedName(deviceId, name);
    fake_.setFullName(deviceId, name);
}

void FakeWorld::removeDevice(const std::string& deviceId) {
    world_.removeDevice(deviceId);
    fake_.syncDevices();
    settle();
}

void FakeWorld::removeAllDevices() {
    world_.removeAllDevices();
    fake_.syncDevices();
    settle();
}

void FakeWorld::advance(sim::Micros by) {
    world_.advance(by);
    settle();
}

void FakeWorld::settle() {
    // Until the callbacks set off nothing more on the fake's side.
    while (true) {
        world_.settle();
        fake_.flush();
        // Read after the flush, so that a difference comes from bluez::settle() alone: 7 here and
        // 9 after it means another round, 9 and 9 ends the loop.
        const uint64_t calls = fake_.handledCalls();
        bluez::settle();
        if (fake_.handledCalls() == calls) return;
    }
}

}  // namespace trelvano::ble::test
