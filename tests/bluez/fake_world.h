// The simulated world as the tests see it while the layer runs on the fake BlueZ: every change
// of devices reaches the fake's objects and, before it returns, the layer; a wait for the world
// also waits until what the fake sent has reached the layer's callbacks (and what those callbacks
// set off has run).
#pragma once

#include "fake_bluez.h"

#include <trelvano/ble/sim.h>

namespace trelvano::ble::test {

class FakeWorld final : public sim::World {
public:
    explicit FakeWorld(FakeBluez& fake);

    void reset() override;
    void setControllerVersion(uint8_t code) override { world_.setControllerVersion(code); }
    void setLowEnergySupported(bool supported) override { world_.setLowEnergySupported(supported); }
    void setRadioOn(bool on) override;
    void setScanFails(bool fails) override { world_.setScanFails(fails); }
    std::string addDevice(sim::DeviceProfile profile) override;
    void removeDevice(const std::string& deviceId) override;
    void removeAllDevices() override;
    void setAdvertising(const std::string& deviceId, bool on) override {
        world_.setAdvertising(deviceId, on);
    }
    // BlueZ reports the name in full, where the simulated central's scan records cut it.
    void setAdvertisedName(const std::string& deviceId, const std::string& name) override;
    std::vector<std::string> deviceIds() const override { return world_.deviceIds(); }
    std::shared_ptr<sim::Firmware> firmware(const std::string& deviceId) const override {
        return world_.firmware(deviceId);
    }
    int openConnections(const std::string& deviceId) const override {
        return world_.openConnections(deviceId);
    }
    void setFault(const std::string& deviceId, sim::Fault fault, bool on, uint16_t uuid) override {
        world_.setFault(deviceId, fault, on, uuid);
    }
    void holdOpens(const std::string& deviceId, bool held) override { world_.holdOpens(deviceId, held); }
    std::vector<sim::WriteRecord> writes() const override { return world_.writes(); }
    void clearWrites() override { world_.clearWrites(); }
    std::vector<int> scans() const override { return world_.scans(); }
    void useVirtualClock(bool on) override { world_.useVirtualClock(on); }
    void advance(sim::Micros by) override;
    void settle() override;
    sim::Micros now() const override { return world_.now(); }

private:
    sim::World& world_;
    FakeBluez& fake_;
};

}  // namespace trelvano::ble::test
