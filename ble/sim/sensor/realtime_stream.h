// The real-time transfer: one 0x2F frame per period at the requested rate and content, frame
// numbers counting up by one (24 bits, wrapping) across every stream since the sensor booted.
#pragma once

#include "frame_sender.h"
#include "measurements.h"
#include "ticker.h"

#include <cstdint>
#include <functional>

namespace trelvano::ble::sim {

class RealtimeStream {
public:
    RealtimeStream(const Measurements& measurements, SensorControls& controls, FrameSender::Emit emit,
                   std::function<void()> changed);

    // Starts, or changes rate and content of the running stream; the first frame follows one
    // period later. rate is 1 to kMaxRateHz.
    void start(FirmwareLink& link, uint8_t rate, uint16_t contentFlags);
    void stop();
    void restartFrameNumbers() { nextNumber_ = 1; }

    bool running() const { return ticker_.active(); }
    uint8_t rate() const { return rate_; }
    uint16_t contentFlags() const { return contentFlags_; }

private:
    void sendFrame();

    const Measurements& measurements_;
    SensorControls& controls_;
    FrameSender sender_;
    std::function<void()> changed_;
    FirmwareLink* link_ = nullptr;
    Ticker ticker_;
    uint8_t rate_ = 0;
    uint16_t contentFlags_ = 0;
    uint32_t nextNumber_ = 1;
};

}  // namespace trelvano::ble::sim
