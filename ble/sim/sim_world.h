// The simulated central and its world: one object holds the controller, the devices, the
// connections, the faults and the logs under one lock, and the layer thread runs every callback
// without that lock held, so callbacks may call back into the central. Every callback of a
// handle is a task of the layer thread that looks its connection up when it runs, so closing a
// handle and then waiting for the thread (one task at a time) ends all of them.
#pragma once

#include "sim/device_state.h"
#include "sim/event_loop.h"

#include <trelvano/ble/central.h>
#include <trelvano/ble/sim.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace trelvano::ble::sim {

class SimWorld final : public World, public Central {
public:
    SimWorld() = default;

    // World
    void reset() override;
    void setControllerVersion(uint8_t code) override;
    void setLowEnergySupported(bool supported) override;
    void setRadioOn(bool on) override;
    void setScanFails(bool fails) override;
    std::string addDevice(DeviceProfile profile) override;
    void removeDevice(const std::string& deviceId) override;
    void removeAllDevices() override;
    void setAdvertising(const std::string& deviceId, bool on) override;
    void setAdvertisedName(const std::string& deviceId, const std::string& name) override;
    std::vector<std::string> deviceIds() const override;
    std::shared_ptr<Firmware> firmware(const std::string& deviceId) const override;
    int openConnections(const std::string& deviceId) const override;
    void setFault(const std::string& deviceId, Fault fault, bool on, uint16_t uuid) override;
    void holdOpens(const std::string& deviceId, bool held) override;
    std::vector<WriteRecord> writes() const override;
    void clearWrites() override;
    std::vector<int> scans() const override;
    void useVirtualClock(bool on) override;
    void advance(Micros by) override;
    void settle() override;
    Micros now() const override;

    // Central
    bool isRadioOn() override;
    uint8_t controllerVersion() override;
    bool isLowEnergySupported() override;
    void enumerateDevices(int scanMs, const char* nameFilter, ScanRecord* out, int* count) override;
    DeviceHandle openDevice(const char* deviceId, ConnectionCallback cb) override;
    void closeDevice(DeviceHandle handle) override;
    uint8_t listServices(DeviceHandle handle, uint16_t* uuids, uint16_t* count) override;
    uint8_t listCharacteristics(DeviceHandle handle, uint16_t serviceUuid, uint16_t* uuids,
                                uint16_t* count) override;
    uint8_t characteristicProperties(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid,
                                     int* properties) override;
    uint8_t writeCharacteristic(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid, int writeType,
                                const uint8_t* data, uint32_t length) override;
    uint8_t readCharacteristic(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid, uint8_t* buffer,
                               uint32_t* length) override;
    uint8_t subscribe(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid, NotifyCallback cb,
                      void* context) override;
    uint8_t readMtu(DeviceHandle handle, uint16_t* mtu) override;

    // The firmware's side, called by a device's link on the layer thread.
    void notifyFrom(DeviceState& device, const uint8_t* data, size_t length);
    bool isSubscribed(const DeviceState& device) const;
    void dropConnectionsOf(DeviceState& device);
    void setAdvertisingOf(DeviceState& device, bool on);
    EventLoop::TaskId scheduleFor(const std::shared_ptr<DeviceState>& device, Micros delay,
                                  std::function<void()> task);
    void cancelTask(EventLoop::TaskId id);

    // Ends the layer thread (at process exit).
    void stopLayerThread();

private:
    struct Sighting {
        Micros firstSeen;
        uint64_t order = 0;
        std::string deviceId;
        std::string name;
        int rssi = 0;
    };
    // A scan in progress: what it has seen of devices that stopped advertising, left or changed
    // their name while it ran.
    struct ScanWindow {
        Micros start;
        bool failed = false;  // the radio went off
        std::map<std::string, Sighting> sightings;
    };

    // Everything below is called with mutex_ held.
    std::shared_ptr<DeviceState> deviceLocked(const std::string& deviceId) const;
    std::shared_ptr<Connection> connectionLocked(DeviceHandle handle) const;
    bool hasFaultLocked(const std::string& deviceId, Fault fault, uint16_t uuid = kAnyUuid) const;
    // joinedAt: when the device starts advertising.
    void addDeviceLocked(DeviceProfile profile, Micros joinedAt);
    void removeDeviceLocked(const std::string& deviceId);
    // The link ends on the device's or the radio's side: the connection's callback gets status 0
    // (unless closeDevice comes first) and, when the device is still in the world, its firmware
    // onDisconnect.
    void dropLocked(std::shared_ptr<Connection> connection);
    void dropAllOfLocked(const DeviceState& device);
    // Reports the end of a dropped link, unless closeDevice took it over meanwhile.
    void postEndOfLinkLocked(uintptr_t handle);
    void setAdvertisingLocked(DeviceState& device, bool on);
    // Tells every running scan what the device advertised from its last observation up to now.
    void observeLocked(const DeviceState& device);
    void observeLocked(ScanWindow& scan, const DeviceState& device, Micros until);
    std::vector<Sighting> sightingsLocked(ScanWindow& scan, Micros end);
    void postFirmwareCall(const std::shared_ptr<DeviceState>& device, void (Firmware::*call)());

    mutable std::mutex mutex_;
    EventLoop loop_;

    uint8_t controllerVersion_ = 10;
    bool lowEnergySupported_ = true;
    bool radioOn_ = true;
    bool scanFails_ = false;

    std::map<std::string, std::shared_ptr<DeviceState>> devices_;
    uint64_t nextOrder_ = 0;
    // Handles are numbers, never pointers, and never used twice in a process.
    std::map<uintptr_t, std::shared_ptr<Connection>> connections_;
    // Dropped links whose callback has not had status 0 yet.
    std::map<uintptr_t, ConnectionCallback> endingLinks_;
    // Handles that closeDevice took, until their last callback (status 0) has run; their status 1
    // still comes first.
    std::set<uintptr_t> closingHandles_;
    uintptr_t nextHandle_ = 0x10000;
    // Kept by device id, so they hold for a device that is added or replaced later.
    std::map<std::string, std::map<Fault, std::set<uint16_t>>> faults_;
    // Devices whose opens wait, by device id; opensReleased_ wakes the waiting opens.
    std::set<std::string> heldOpens_;
    std::condition_variable opensReleased_;
    std::vector<WriteRecord> writes_;
    std::vector<int> scans_;
    std::vector<ScanWindow*> activeScans_;
};

SimWorld& simWorld();

// The devices of the default world.
std::vector<DeviceProfile> defaultDevices();

}  // namespace trelvano::ble::sim
