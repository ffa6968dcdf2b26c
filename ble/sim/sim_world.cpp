/*
 * Holds the simulated devices, links, faults and settings behind one mutex, and leaves firmware
 * calls and the central's callbacks to the event loop. A change is made under mutex_ and posts
 * tasks; when they run, they check again that the device or link is still there and call out
 * without the mutex. Functions ending in Locked expect the caller to hold it. A dropped link with
 * a callback moves from connections_ to endingLinks_, where it stays until its status 0 is taken
 * for delivery, by the posted task or by closeDevice.
 */
#include "sim/sim_world.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace trelvano::ble::sim {

SimWorld& simWorld() {
    // Never destroyed: the SDK, the program and callbacks may still call the central while other
    // static objects go away. Its thread ends at exit, so no callback runs into a dying program.
    static SimWorld* const instance = [] {
        auto* created = new SimWorld();
        created->reset();
        std::atexit([] { simWorld().stopLayerThread(); });
        return created;
    }();
    return *instance;
}

World& world() { return simWorld(); }

Central& simulatedCentral() { return simWorld(); }

void SimWorld::stopLayerThread() { loop_.stop(); }

// Returns to the default devices and settings, yet still reports the end of every link that has a
// callback and was not told before.
void SimWorld::reset() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // This also discards queued end-of-link tasks, which is why they are posted anew from
        // endingLinks_ below.
        loop_.dropAll();
        loop_.restartClock();
        // Every link ends: the ones that dropped already and the open ones.
        for (auto& [handle, connection] : connections_) {
            if (connection->callback) endingLinks_[handle] = connection->callback;
        }
        connections_.clear();
        closingHandles_.clear();
        for (const auto& [handle, callback] : endingLinks_) postEndOfLinkLocked(handle);
        // A task or caller may still share the state of an old device; the flag makes its firmware
        // calls and notifications stop.
        for (auto& [id, device] : devices_) device->present = false;
        devices_.clear();
        controllerVersion_ = 10;
        lowEnergySupported_ = true;
        radioOn_ = true;
        scanFails_ = false;
        faults_.clear();
        heldOpens_.clear();
        // Held opens wake up but get the mutex only after this block, so they look for their
        // device in the new world.
        opensReleased_.notify_all();
        writes_.clear();
        scans_.clear();
        // All at one instant, so scans hear the default devices in a fixed order.
        const Micros joinedAt = loop_.now();
        for (DeviceProfile& profile : defaultDevices()) addDeviceLocked(std::move(profile), joinedAt);
    }
    // Outside the block, because the tasks it waits for lock mutex_.
    loop_.settle();
}

void SimWorld::setControllerVersion(uint8_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    controllerVersion_ = code;
}

void SimWorld::setLowEnergySupported(bool supported) {
    std::lock_guard<std::mutex> lock(mutex_);
    lowEnergySupported_ = supported;
}

void SimWorld::setRadioOn(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    radioOn_ = on;
    if (on) return;
    // The mark stays, so a scan fails even if the radio is back on before its time is up. Links
    // are dropped as well and do not return with the radio.
    for (ScanWindow* scan : activeScans_) scan->failed = true;
    while (!connections_.empty()) dropLocked(connections_.begin()->second);
}

void SimWorld::setScanFails(bool fails) {
    std::lock_guard<std::mutex> lock(mutex_);
    scanFails_ = fails;
}

// The id is the adapter and address joined by a dash, so adding the same pair again replaces the
// device.
std::string SimWorld::addDevice(DeviceProfile profile) {
    std::string id = profile.adapter + "-" + profile.address;
    std::lock_guard<std::mutex> lock(mutex_);
    // Removing the old device first drops its links; otherwise they would stay open on a state
    // that devices_ no longer holds.
    removeDeviceLocked(id);
    addDeviceLocked(std::move(profile), loop_.now());
    return id;
}

void SimWorld::addDeviceLocked(DeviceProfile profile, Micros joinedAt) {
    auto device = std::make_shared<DeviceState>(*this, std::move(profile), nextOrder_++, joinedAt);
    devices_[device->id] = device;
    if (device->firmware) {
        // attach runs on the loop, without mutex_, since the firmware may call back into the
        // world. A device removed before then is never attached.
        loop_.post(Micros{0}, [device] {
            if (device->present) device->firmware->attach(*device);
        });
    }
}

void SimWorld::removeDevice(const std::string& deviceId) {
    std::lock_guard<std::mutex> lock(mutex_);
    removeDeviceLocked(deviceId);
}

void SimWorld::removeAllDevices() {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!devices_.empty()) removeDeviceLocked(devices_.begin()->first);
}

void SimWorld::removeDeviceLocked(const std::string& deviceId) {
    const auto found = devices_.find(deviceId);
    if (found == devices_.end()) return;
    DeviceState& device = *found->second;
    // Running scans must take note of it now, as their final pass sees only devices still in
    // devices_.
    if (device.advertising) observeLocked(device);
    // Out of range: the firmware hears nothing more, the central sees its links drop.
    device.present = false;
    // present is already false, so the onDisconnect posted for each link does nothing, while the
    // central still gets status 0.
    dropAllOfLocked(device);
    // Erased last: device refers into this entry, and deviceId may be its very key when
    // removeAllDevices calls.
    devices_.erase(found);
}

void SimWorld::setAdvertising(const std::string& deviceId, bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto device = deviceLocked(deviceId)) setAdvertisingLocked(*device, on);
}

void SimWorld::setAdvertisedName(const std::string& deviceId, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto device = deviceLocked(deviceId);
    if (!device) return;
    // Scans running now keep the old name for what they saw so far; later sightings get the new one.
    if (device->advertising) {
        observeLocked(*device);
        // Without this, a scan ending later would credit the new name with events sent under the
        // old one.
        device->observedFrom = loop_.now();
    }
    device->profile.name = name;
}

// Sorted by order, which grows with each device added, because the map is keyed by id and does not
// keep the order of joining.
std::vector<std::string> SimWorld::deviceIds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<const DeviceState*> ordered;
    for (const auto& [id, device] : devices_) ordered.push_back(device.get());
    std::sort(ordered.begin(), ordered.end(),
              [](const DeviceState* a, const DeviceState* b) { return a->order < b->order; });
    std::vector<std::string> ids;
    for (const DeviceState* device : ordered) ids.push_back(device->id);
    return ids;
}

std::shared_ptr<Firmware> SimWorld::firmware(const std::string& deviceId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto device = deviceLocked(deviceId);
    return device ? device->firmware : nullptr;
}

int SimWorld::openConnections(const std::string& deviceId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count_if(connections_.begin(), connections_.end(), [&](const auto& entry) {
        return entry.second->device->id == deviceId;
    }));
}

// Faults are kept by id, so they can be set before a device exists and outlast its removal.
// Turning off kAnyUuid clears every uuid of that fault, but turning off a single uuid does not
// lift a fault set for kAnyUuid.
void SimWorld::setFault(const std::string& deviceId, Fault fault, bool on, uint16_t uuid) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::set<uint16_t>& uuids = faults_[deviceId][fault];
    if (on) {
        uuids.insert(uuid);
    } else if (uuid == kAnyUuid) {
        uuids.clear();
    } else {
        uuids.erase(uuid);
    }
}

void SimWorld::holdOpens(const std::string& deviceId, bool held) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (held) {
        heldOpens_.insert(deviceId);
    } else {
        heldOpens_.erase(deviceId);
        // Opens of all devices wait on one condition, so all are woken and each checks its own id
        // again.
        opensReleased_.notify_all();
    }
}

std::vector<WriteRecord> SimWorld::writes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

void SimWorld::clearWrites() {
    std::lock_guard<std::mutex> lock(mutex_);
    writes_.clear();
}

std::vector<int> SimWorld::scans() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return scans_;
}

void SimWorld::useVirtualClock(bool on) { loop_.useVirtualClock(on); }

// Called without mutex_, so tasks the loop runs meanwhile can lock it.
void SimWorld::advance(Micros by) { loop_.advance(by); }

void SimWorld::settle() { loop_.settle(); }

Micros SimWorld::now() const { return loop_.now(); }

bool SimWorld::isRadioOn() {
    std::lock_guard<std::mutex> lock(mutex_);
    return radioOn_;
}

uint8_t SimWorld::controllerVersion() {
    std::lock_guard<std::mutex> lock(mutex_);
    return controllerVersion_;
}

bool SimWorld::isLowEnergySupported() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lowEnergySupported_;
}

// Queues one delivery for each link subscribed to the device's notify characteristic; with no such
// link the data is dropped.
void SimWorld::notifyFrom(DeviceState& device, const uint8_t* data, size_t length) {
    if (!device.notifyChar || (data == nullptr && length > 0)) return;
    const CharKey key = *device.notifyChar;
    // Copied once and shared by the deliveries, since the firmware's buffer may be gone when they
    // run.
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + length);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!device.present) return;
    for (const auto& [handle, connection] : connections_) {
        if (connection->device.get() != &device || !connection->subscriptions.count(key)) continue;
        // Looked up again on delivery: a subscription that ended meanwhile gets nothing.
        loop_.post(Micros{0}, [this, handle = handle, key, bytes] {
            Subscription subscription;
            {
                std::lock_guard<std::mutex> deliveryLock(mutex_);
                const auto open = connections_.find(handle);
                if (open == connections_.end()) return;
                const auto found = open->second->subscriptions.find(key);
                if (found == open->second->subscriptions.end()) return;
                // Copied out so that the callback runs after the lock is released and may itself
                // close the link or subscribe again.
                subscription = found->second;
            }
            subscription.callback(subscription.context, bytes->data(), static_cast<uint32_t>(bytes->size()));
        });
    }
}

bool SimWorld::isSubscribed(const DeviceState& device) const {
    if (!device.notifyChar) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return std::any_of(connections_.begin(), connections_.end(), [&](const auto& entry) {
        return entry.second->device.get() == &device && entry.second->subscriptions.count(*device.notifyChar);
    });
}

void SimWorld::dropConnectionsOf(DeviceState& device) {
    std::lock_guard<std::mutex> lock(mutex_);
    dropAllOfLocked(device);
}

void SimWorld::setAdvertisingOf(DeviceState& device, bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Firmware may still hold a removed device; without this check it could put the device back
    // into running scans.
    if (device.present) setAdvertisingLocked(device, on);
}

// The task shares the device state, so it stays valid until the task runs or is discarded; after
// removal the task does nothing.
EventLoop::TaskId SimWorld::scheduleFor(const std::shared_ptr<DeviceState>& device, Micros delay,
                                        std::function<void()> task) {
    return loop_.post(delay, [device, task = std::move(task)] {
        if (device->present) task();
    });
}

void SimWorld::cancelTask(EventLoop::TaskId id) { loop_.cancel(id); }

std::shared_ptr<DeviceState> SimWorld::deviceLocked(const std::string& deviceId) const {
    const auto found = devices_.find(deviceId);
    return found == devices_.end() ? nullptr : found->second;
}

// Finds open links only. A dropped link gives null here, so GATT calls on it fail even before its
// status 0 is delivered.
std::shared_ptr<Connection> SimWorld::connectionLocked(DeviceHandle handle) const {
    const auto found = connections_.find(reinterpret_cast<uintptr_t>(handle));
    return found == connections_.end() ? nullptr : found->second;
}

bool SimWorld::hasFaultLocked(const std::string& deviceId, Fault fault, uint16_t uuid) const {
    const auto device = faults_.find(deviceId);
    if (device == faults_.end()) return false;
    const auto uuids = device->second.find(fault);
    if (uuids == device->second.end()) return false;
    // A fault on kAnyUuid hits every lookup, one on 0x2A00 only a lookup with that uuid.
    return uuids->second.count(kAnyUuid) || uuids->second.count(uuid);
}

// Takes the connection by value: it may be the very entry erased here.
void SimWorld::dropLocked(std::shared_ptr<Connection> connection) {
    connections_.erase(connection->handle);
    if (connection->callback) {
        // Stored before the task is posted, because the task finds its callback here.
        endingLinks_[connection->handle] = connection->callback;
        postEndOfLinkLocked(connection->handle);
    }
    postFirmwareCall(connection->device, &Firmware::onDisconnect);
}

void SimWorld::dropAllOfLocked(const DeviceState& device) {
    // Collected first, because dropLocked erases from connections_ and would invalidate the
    // iterator of the loop above.
    std::vector<std::shared_ptr<Connection>> dropping;
    for (const auto& [handle, connection] : connections_) {
        if (connection->device.get() == &device) dropping.push_back(connection);
    }
    for (const auto& connection : dropping) dropLocked(connection);
}

void SimWorld::postEndOfLinkLocked(uintptr_t handle) {
    loop_.post(Micros{0}, [this, handle] {
        ConnectionCallback callback = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto ending = endingLinks_.find(handle);
            // closeDevice took the entry over and reports the end itself, or an earlier task
            // already did.
            if (ending == endingLinks_.end()) return;
            callback = ending->second;
            endingLinks_.erase(ending);
        }
        callback(reinterpret_cast<DeviceHandle>(handle), 0);
    });
}

void SimWorld::postFirmwareCall(const std::shared_ptr<DeviceState>& device, void (Firmware::*call)()) {
    if (!device->firmware) return;
    loop_.post(Micros{0}, [device, call] {
        // Checked when the task runs, not when it is posted, as the device may leave in between.
        if (device->present) ((*device->firmware).*call)();
    });
}

void SimWorld::setAdvertisingLocked(DeviceState& device, bool on) {
    // Turning on what is already on must not move advertisingOrigin, or the timing of its
    // advertising events would start over.
    if (on == device.advertising) return;
    if (on) {
        device.advertisingOrigin = device.observedFrom = loop_.now();
    } else {
        // Must come before the flag changes: the final pass of a scan skips devices that are no
        // longer advertising, so what was heard until now would be lost.
        observeLocked(device);
    }
    device.advertising = on;
}

}  // namespace trelvano::ble::sim
