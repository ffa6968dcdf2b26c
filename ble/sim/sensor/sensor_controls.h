// The test controls of one sensor: fault plan, responsiveness and a frame-number override.
// Written from test threads, read by the firmware on the layer's thread; one mutex guards all.
#pragma once

#include <trelvano/ble/sim_sensor.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace trelvano::ble::sim {

struct FaultDecision {
    std::optional<FrameFault> fault;
    size_t truncatedLength = 0;  // for Truncate; 0: half the frame
};

class SensorControls {
public:
    void setEvery(FrameFault fault, uint32_t n);
    void addNext(FrameFault fault, uint32_t count);
    void setTruncatedLength(size_t length);
    void clear();
    void setResponsiveness(Responsiveness responsiveness);
    void setNextFrameNumber(uint32_t number);

    // Called once per data frame: which fault, if any, this frame gets.
    FaultDecision nextFrame();
    Responsiveness responsiveness() const;
    // The frame-number override, once.
    std::optional<uint32_t> takeNextFrameNumber();

private:
    static constexpr int kFaultKinds = 4;
    struct Plan {
        uint32_t every = 0;
        uint32_t sinceLast = 0;
        uint32_t next = 0;
    };

    mutable std::mutex mutex_;
    std::array<Plan, kFaultKinds> plans_{};
    size_t truncatedLength_ = 0;
    Responsiveness responsiveness_ = Responsiveness::Normal;
    std::optional<uint32_t> nextFrameNumber_;
};

}  // namespace trelvano::ble::sim
