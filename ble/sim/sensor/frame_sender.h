// Sends data frames through the fault plan: a frame may be dropped, repeated, cut short, or
// held to go out in one notification together with the next frame (which then gets no fault
// of its own).
#pragma once

#include "sensor_controls.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace trelvano::ble::sim {

class FrameSender {
public:
    using Emit = std::function<void(const std::vector<uint8_t>&)>;

    FrameSender(SensorControls& controls, Emit emit) : controls_(controls), emit_(std::move(emit)) {}

    void send(std::vector<uint8_t> frame);
    // Sends a held frame on its own (the stream it belongs to ends).
    void flush();

private:
    SensorControls& controls_;
    Emit emit_;
    std::vector<uint8_t> held_;
};

}  // namespace trelvano::ble::sim
