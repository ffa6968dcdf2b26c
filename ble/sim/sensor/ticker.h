// Runs a task once after a delay, or periodically at exact multiples of a period from the
// moment it starts (no drift), on the link's clock. Stopping or restarting makes every task of
// the earlier run a no-op, so a stale task never fires.
#pragma once

#include <trelvano/ble/sim.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace trelvano::ble::sim {

class Ticker {
public:
    Ticker() = default;
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    // onTick(k) runs at start + k / perSecond seconds, k = 1, 2, ...; it returns whether to go on
    // (it may also stop the ticker itself).
    void every(FirmwareLink& link, uint32_t perSecond, std::function<bool(uint64_t)> onTick);
    void once(FirmwareLink& link, Micros delay, std::function<void()> task);
    void stop();
    bool active() const { return token_ != nullptr; }

private:
    void scheduleTick(uint64_t tick);

    FirmwareLink* link_ = nullptr;
    FirmwareLink::TaskId task_ = 0;
    std::shared_ptr<const int> token_;  // identifies the current run
    Micros start_{0};
    uint32_t perSecond_ = 1;
    std::function<bool(uint64_t)> onTick_;
};

}  // namespace trelvano::ble::sim
