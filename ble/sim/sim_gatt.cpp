// Connections and GATT access. A failed operation leaves every output untouched.
#include "sim/sim_world.h"

#include <algorithm>
#include <cstring>

namespace trelvano::ble::sim {
namespace {

constexpr uint8_t kStatusFailed = 1;
// A write without response carries at most the MTU less the 3-byte ATT header; a longer write
// with response is a long write, of at most the longest attribute value.
constexpr uint64_t kAttHeaderBytes = 3;
constexpr uint64_t kLongestValue = 512;

// The result points into the profile, so callers use it only while they hold the world's mutex.
const ServiceProfile* findService(const DeviceProfile& profile, uint16_t uuid) {
    const auto found = std::find_if(profile.services.begin(), profile.services.end(),
                                    [uuid](const ServiceProfile& service) { return service.uuid == uuid; });
    return found == profile.services.end() ? nullptr : &*found;
}

// The service is matched first, so the same characteristic uuid under two services names two
// different entries.
const CharacteristicProfile* findCharacteristic(const DeviceProfile& profile, uint16_t serviceUuid,
                                                uint16_t charUuid) {
    const ServiceProfile* service = findService(profile, serviceUuid);
    if (service == nullptr) return nullptr;
    const auto found =
        std::find_if(service->characteristics.begin(), service->characteristics.end(),
                     [charUuid](const CharacteristicProfile& c) { return c.uuid == charUuid; });
    return found == service->characteristics.end() ? nullptr : &*found;
}

}  // namespace

// Returns the handle at once and reports status 1 later from the loop. Null means no link was
// made, and then no callback follows.
DeviceHandle SimWorld::openDevice(const char* deviceId, ConnectionCallback cb) {
    if (deviceId == nullptr) return nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait gives up the mutex, so other calls go on while an open is held. Device, radio and
    // faults are looked at only afterwards: a device removed during the hold makes the open fail.
    opensReleased_.wait(lock, [&] { return heldOpens_.count(deviceId) == 0; });
    auto device = deviceLocked(deviceId);
    if (!radioOn_ || !lowEnergySupported_ || !device || hasFaultLocked(device->id, Fault::Open))
        return nullptr;
    // A device is reached while it advertises, or over the link it already has with this central.
    const bool connected = std::any_of(connections_.begin(), connections_.end(),
                                       [&](const auto& entry) { return entry.second->device == device; });
    if (!device->advertising && !connected) return nullptr;

    auto connection = std::make_shared<Connection>();
    // Handles grow by 16 and are not reused, not even after reset(), so a stale handle cannot
    // match a later link.
    connection->handle = nextHandle_;
    nextHandle_ += 0x10;
    connection->device = device;
    connection->callback = cb;
    connections_.emplace(connection->handle, connection);
    if (cb) {
        // Never after status 0.
        loop_.post(Micros{0}, [this, cb, handle = connection->handle] {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // The link may be open, dropped with its end still to report, or closing with its
                // last call pending; in these three cases status 1 still comes first. In none of
                // them, status 0 has already gone out, as when another callback closes the handle
                // before this task runs, and status 1 is left out.
                if (!connections_.count(handle) && !endingLinks_.count(handle) &&
                    !closingHandles_.count(handle))
                    return;
            }
            // Called without the mutex, so the callback can use the central itself.
            cb(reinterpret_cast<DeviceHandle>(handle), 1);
        });
    }
    postFirmwareCall(device, &Firmware::onConnect);
    return reinterpret_cast<DeviceHandle>(connection->handle);
}

// Ends a link and returns once its status 0 has been delivered. It takes an open handle, one whose
// link has dropped but not yet been reported, or an unknown one, for which it only waits for the
// loop.
void SimWorld::closeDevice(DeviceHandle handle) {
    const auto key = reinterpret_cast<uintptr_t>(handle);
    ConnectionCallback lastCall = nullptr;
    {
        // This scope must end before runAndWait: the tasks waited for lock the same mutex and
        // would otherwise deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto connection = connectionLocked(handle)) {
            connections_.erase(connection->handle);
            lastCall = connection->callback;
            postFirmwareCall(connection->device, &Firmware::onDisconnect);
        } else if (const auto ending = endingLinks_.find(key); ending != endingLinks_.end()) {
            // The link dropped by itself and its end is still queued. Taking the entry makes that
            // queued task find nothing, so status 0 is reported once, from here.
            lastCall = ending->second;
            endingLinks_.erase(ending);
        }
        // Keeps a status 1 that is still queued valid until the final call.
        if (lastCall) closingHandles_.insert(key);
    }
    // Later tasks of the handle find it gone. This one runs after the tasks before it (the one
    // that may be running included) and reports the end of the link; when a callback closes, it
    // runs at once.
    loop_.runAndWait([this, lastCall, handle, key] {
        if (!lastCall) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Removed before the call, so once status 0 is out no status 1 can pass the check in
            // openDevice.
            closingHandles_.erase(key);
        }
        lastCall(handle, 0);
    });
}

// On entry count is the room in uuids, on success the number filled in. With room for 2 and 5
// services the caller gets the first 2 and count 2, with no sign that more exist. A null uuids is
// accepted only with count 0.
uint8_t SimWorld::listServices(DeviceHandle handle, uint16_t* uuids, uint16_t* count) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto connection = connectionLocked(handle);
    if (!connection || count == nullptr || (uuids == nullptr && *count > 0)) return kStatusFailed;
    const DeviceState& device = *connection->device;
    if (hasFaultLocked(device.id, Fault::ServiceList)) return kStatusFailed;
    const auto& services = device.profile.services;
    const size_t filled = std::min<size_t>(*count, services.size());
    for (size_t i = 0; i < filled; ++i) uuids[i] = services[i].uuid;
    *count = static_cast<uint16_t>(filled);
    return kStatusOk;
}

// Same contract for count and uuids as listServices; the fault is looked up by the service uuid,
// since no single characteristic is asked for.
uint8_t SimWorld::listCharacteristics(DeviceHandle handle, uint16_t serviceUuid, uint16_t* uuids,
                                      uint16_t* count) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto connection = connectionLocked(handle);
    if (!connection || count == nullptr || (uuids == nullptr && *count > 0)) return kStatusFailed;
    const DeviceState& device = *connection->device;
    const ServiceProfile* service = findService(device.profile, serviceUuid);
    if (service == nullptr || hasFaultLocked(device.id, Fault::CharacteristicList, serviceUuid)) {
        return kStatusFailed;
    }
    const size_t filled = std::min<size_t>(*count, service->characteristics.size());
    for (size_t i = 0; i < filled; ++i) uuids[i] = service->characteristics[i].uuid;
    *count = static_cast<uint16_t>(filled);
    return kStatusOk;
}

uint8_t SimWorld::characteristicProperties(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid,
                                           int* properties) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto connection = connectionLocked(handle);
    if (!connection || properties == nullptr) return kStatusFailed;
    const DeviceState& device = *connection->device;
    const CharacteristicProfile* characteristic = findCharacteristic(device.profile, serviceUuid, charUuid);
    if (characteristic == nullptr || hasFaultLocked(device.id, Fault::Properties, charUuid))
        return kStatusFailed;
    *properties = characteristic->properties;
    return kStatusOk;
}

// kStatusOk means the write was accepted and logged, not that the firmware has handled it: that
// happens later on the loop.
uint8_t SimWorld::writeCharacteristic(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid,
                                      int writeType, const uint8_t* data, uint32_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto connection = connectionLocked(handle);
    if (!connection || (data == nullptr && length > 0)) return kStatusFailed;
    const std::shared_ptr<DeviceState>& device = connection->device;
    const CharacteristicProfile* characteristic = findCharacteristic(device->profile, serviceUuid, charUuid);
    // With an MTU of 247 a write without response passes at 244 bytes and fails at 245, while any
    // other write type passes up to 512. The sum is taken in 64 bits, as a length near the 32-bit
    // limit would wrap to a small number and pass.
    if (characteristic == nullptr || !(characteristic->properties & kPropertyWrite) ||
        hasFaultLocked(device->id, Fault::Write, charUuid) ||
        (writeType == kWriteWithoutResponse ? uint64_t{length} + kAttHeaderBytes > device->profile.mtu
                                            : uint64_t{length} > kLongestValue)) {
        return kStatusFailed;
    }
    // Only writes that reached the device are logged.
    writes_.push_back(WriteRecord{device->id, serviceUuid, charUuid, writeType, {data, data + length}});
    if (device->firmware && device->commandChar == CharKey{serviceUuid, charUuid}) {
        // The task owns a copy of the bytes, because clearWrites() may empty the log and the
        // caller may reuse its buffer before it runs. It also shares the device, which may be
        // removed meanwhile; present then keeps the firmware from being called.
        loop_.post(Micros{0}, [device, bytes = writes_.back().data] {
            if (device->present) device->firmware->onWrite(bytes.data(), bytes.size());
        });
    }
    return kStatusOk;
}

// On entry length is the size of buffer, on success the number of bytes copied.
uint8_t SimWorld::readCharacteristic(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid,
                                     uint8_t* buffer, uint32_t* length) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto connection = connectionLocked(handle);
    if (!connection || length == nullptr || (buffer == nullptr && *length > 0)) return kStatusFailed;
    const DeviceState& device = *connection->device;
    const CharacteristicProfile* characteristic = findCharacteristic(device.profile, serviceUuid, charUuid);
    if (characteristic == nullptr || !(characteristic->properties & kPropertyRead) ||
        hasFaultLocked(device.id, Fault::Read, charUuid)) {
        return kStatusFailed;
    }
    // The device name characteristic always reads the name the device advertises now.
    std::vector<uint8_t> value = characteristic->value;
    if (serviceUuid == kGenericAccessService && charUuid == kDeviceNameChar) {
        value.assign(device.profile.name.begin(), device.profile.name.end());
    }
    // A longer value is cut without an error: a 20-byte value read into 8 bytes returns kStatusOk
    // with length 8.
    const uint32_t copied = std::min<uint32_t>(*length, static_cast<uint32_t>(value.size()));
    if (copied > 0) std::memcpy(buffer, value.data(), copied);
    *length = copied;
    return kStatusOk;
}

uint8_t SimWorld::subscribe(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid, NotifyCallback cb,
                            void* context) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto connection = connectionLocked(handle);
    if (!connection || cb == nullptr) return kStatusFailed;
    const DeviceState& device = *connection->device;
    const CharacteristicProfile* characteristic = findCharacteristic(device.profile, serviceUuid, charUuid);
    if (characteristic == nullptr || !(characteristic->properties & kPropertyNotify) ||
        hasFaultLocked(device.id, Fault::Subscribe, charUuid)) {
        return kStatusFailed;
    }
    // Subscribing again replaces the callback and context. The entry belongs to the connection and
    // goes with it; context is only passed back, so the caller must keep it valid as long as
    // notifications can arrive.
    connection->subscriptions[CharKey{serviceUuid, charUuid}] = Subscription{cb, context};
    return kStatusOk;
}

// This is the same MTU that limits writes without response.
uint8_t SimWorld::readMtu(DeviceHandle handle, uint16_t* mtu) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto connection = connectionLocked(handle);
    if (!connection || mtu == nullptr || hasFaultLocked(connection->device->id, Fault::Mtu))
        return kStatusFailed;
    *mtu = connection->device->profile.mtu;
    return kStatusOk;
}

}  // namespace trelvano::ble::sim
