#include "sim/device_state.h"

#include "sim/sim_world.h"

namespace trelvano::ble::sim {
namespace {

bool isGenericService(uint16_t uuid) {
    return uuid == kGenericAccessService || uuid == kGenericAttributeService;
}

std::optional<CharKey> firstCharacteristicWith(const DeviceSpec& spec, int property) {
    for (const ServiceSpec& service : spec.services) {
        if (isGenericService(service.uuid)) continue;
        for (const CharacteristicSpec& characteristic : service.characteristics) {
            if (characteristic.properties & property) return CharKey{service.uuid, characteristic.uuid};
        }
    }
    return std::nullopt;
}

}  // namespace

DeviceState::DeviceState(SimWorld& world, DeviceSpec deviceSpec, uint64_t joinOrder, Micros joined)
    : id(deviceSpec.adapter + "-" + deviceSpec.address),
      order(joinOrder),
      firmware(std::move(deviceSpec.firmware)),
      commandChar(firstCharacteristicWith(deviceSpec, kPropertyWrite)),
      notifyChar(firstCharacteristicWith(deviceSpec, kPropertyNotify)),
      spec(std::move(deviceSpec)),
      advertisingOrigin(joined),
      observedFrom(joined),
      world_(world) {
    spec.firmware = nullptr;
}

void DeviceState::notify(const uint8_t* data, size_t length) { world_.notifyFrom(*this, data, length); }

bool DeviceState::isSubscribed() const { return world_.isSubscribed(*this); }

void DeviceState::dropConnection() { world_.dropConnectionsOf(*this); }

void DeviceState::setAdvertising(bool on) { world_.setAdvertisingOf(*this, on); }

FirmwareLink::TaskId DeviceState::schedule(Micros delay, std::function<void()> task) {
    return world_.scheduleFor(shared_from_this(), delay, std::move(task));
}

void DeviceState::cancel(TaskId taskId) { world_.cancelTask(taskId); }

Micros DeviceState::now() const { return world_.now(); }

}  // namespace trelvano::ble::sim
