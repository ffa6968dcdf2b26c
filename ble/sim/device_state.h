// One device of the simulated world and one connection to it. The device is also its firmware's
// link to the layer.
#pragma once

#include <trelvano/ble/sim.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace trelvano::ble::sim {

class SimWorld;

// A characteristic: service UUID, characteristic UUID.
using CharKey = std::pair<uint16_t, uint16_t>;

class DeviceState final : public FirmwareLink, public std::enable_shared_from_this<DeviceState> {
public:
    DeviceState(SimWorld& world, DeviceProfile profile, uint64_t order, Micros joined);

    void notify(const uint8_t* data, size_t length) override;
    bool isSubscribed() const override;
    void dropConnection() override;
    void setAdvertising(bool on) override;
    TaskId schedule(Micros delay, std::function<void()> task) override;
    void cancel(TaskId id) override;
    Micros now() const override;

    // Set once, read without the world's lock.
    const std::string id;
    const uint64_t order;  // the order devices joined in
    const std::shared_ptr<Firmware> firmware;
    // The characteristic whose writes go to the firmware and the one its notifications go out on:
    // the first writable and the first notifying characteristic outside the generic access and
    // generic attribute services (0x000C and 0x000B on a sensor).
    const std::optional<CharKey> commandChar;
    const std::optional<CharKey> notifyChar;
    // False once the device has left the world; its pending tasks then do nothing.
    std::atomic<bool> present{true};

    // Guarded by the world's lock.
    DeviceProfile profile;  // profile.name is the name advertised now; profile.firmware is not used
    bool advertising = true;
    Micros advertisingOrigin;  // when advertising last started: the first advertising event
    Micros observedFrom;       // scans have been told about advertising up to here

private:
    SimWorld& world_;
};

struct Subscription {
    NotifyCallback callback = nullptr;
    void* context = nullptr;
};

// An open connection; it leaves the world's table when it closes.
struct Connection {
    uintptr_t handle = 0;
    std::shared_ptr<DeviceState> device;
    ConnectionCallback callback = nullptr;
    std::map<CharKey, Subscription> subscriptions;
};

}  // namespace trelvano::ble::sim
