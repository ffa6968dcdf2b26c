/*
 * Holds one simulated device and passes what its firmware asks for on to the world. The
 * constructor takes the profile apart once, fixing the identity, the firmware and the two
 * characteristics that carry firmware traffic. After that, notifications, disconnects, advertising
 * changes and timers go to SimWorld, with the device itself as the argument where the world must
 * know who asked.
 */
#include "sim/device_state.h"

#include "sim/sim_world.h"

namespace trelvano::ble::sim {
namespace {

bool isGenericService(uint16_t uuid) {
    return uuid == kGenericAccessService || uuid == kGenericAttributeService;
}

// Searches in profile order and returns the first match, or nothing when no characteristic outside
// the generic services has the property.
std::optional<CharKey> firstCharacteristicWith(const DeviceProfile& profile, int property) {
    for (const ServiceProfile& service : profile.services) {
        if (isGenericService(service.uuid)) continue;
        for (const CharacteristicProfile& characteristic : service.characteristics) {
            if (characteristic.properties & property) return CharKey{service.uuid, characteristic.uuid};
        }
    }
    return std::nullopt;
}

}  // namespace

// Members initialise in the order the class declares them. The id and both characteristics must be
// read from deviceProfile before profile moves it away, so keep profile declared after them.
DeviceState::DeviceState(SimWorld& world, DeviceProfile deviceProfile, uint64_t joinOrder, Micros joined)
    : id(deviceProfile.adapter + "-" + deviceProfile.address),
      order(joinOrder),
      firmware(std::move(deviceProfile.firmware)),
      commandChar(firstCharacteristicWith(deviceProfile, kPropertyWrite)),
      notifyChar(firstCharacteristicWith(deviceProfile, kPropertyNotify)),
      profile(std::move(deviceProfile)),
      advertisingOrigin(joined),
      observedFrom(joined),
      world_(world) {
    profile.firmware = nullptr;
}

void DeviceState::notify(const uint8_t* data, size_t length) { world_.notifyFrom(*this, data, length); }

bool DeviceState::isSubscribed() const { return world_.isSubscribed(*this); }

void DeviceState::dropConnection() { world_.dropConnectionsOf(*this); }

void DeviceState::setAdvertising(bool on) { world_.setAdvertisingOf(*this, on); }

// shared_from_this() needs a shared_ptr that already owns the device, so firmware cannot schedule
// through a device still under construction.
FirmwareLink::TaskId DeviceState::schedule(Micros delay, std::function<void()> task) {
    return world_.scheduleFor(shared_from_this(), delay, std::move(task));
}

void DeviceState::cancel(TaskId taskId) { world_.cancelTask(taskId); }

Micros DeviceState::now() const { return world_.now(); }

}  // namespace trelvano::ble::sim
