/*
 * Keeps one plan per fault kind, indexed by the enum value, and merges the plans into a single
 * decision for each frame. A plan can strike periodically, on a number of coming frames, or both.
 * The frame-number override is kept apart from the plans and is handed out once.
 */
#include "sensor_controls.h"

namespace trelvano::ble::sim {

// Counting restarts here, so with n = 3 the fault falls due on the 3rd, 6th and 9th frame from
// now; n = 0 turns it off. The enum value must be below kFaultKinds.
void SensorControls::setEvery(FrameFault fault, uint32_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    Plan& plan = plans_[static_cast<size_t>(fault)];
    plan.every = n;
    plan.sinceLast = 0;
}

void SensorControls::addNext(FrameFault fault, uint32_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    plans_[static_cast<size_t>(fault)].next += count;
}

void SensorControls::setTruncatedLength(size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    truncatedLength_ = length;
}

// A pending frame-number override survives this.
void SensorControls::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    plans_ = {};
    truncatedLength_ = 0;
    responsiveness_ = Responsiveness::Normal;
}

void SensorControls::setResponsiveness(Responsiveness responsiveness) {
    std::lock_guard<std::mutex> lock(mutex_);
    responsiveness_ = responsiveness;
}

void SensorControls::setNextFrameNumber(uint32_t number) {
    std::lock_guard<std::mutex> lock(mutex_);
    nextFrameNumber_ = number;
}

FaultDecision SensorControls::nextFrame() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every periodic count advances on every frame; the first due fault in enum order wins,
    // and only a "next" fault that is applied is used up.
    std::array<bool, kFaultKinds> periodic{};
    for (size_t i = 0; i < plans_.size(); ++i) {
        Plan& plan = plans_[i];
        if (plan.every == 0) continue;
        if (++plan.sinceLast >= plan.every) {
            // Reset even if another fault wins the frame: with kind 0 every 2 and kind 1 every 3,
            // frame 6 goes to kind 0 and kind 1 waits until frame 9.
            plan.sinceLast = 0;
            periodic[i] = true;
        }
    }
    FaultDecision decision;
    decision.truncatedLength = truncatedLength_;
    for (size_t i = 0; i < plans_.size(); ++i) {
        if (periodic[i] || plans_[i].next > 0) {
            if (!periodic[i]) --plans_[i].next;
            decision.fault = static_cast<FrameFault>(i);
            break;
        }
    }
    return decision;
}

Responsiveness SensorControls::responsiveness() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return responsiveness_;
}

std::optional<uint32_t> SensorControls::takeNextFrameNumber() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<uint32_t> number = nextFrameNumber_;
    // Read and reset under one lock, so an override set meanwhile is not lost.
    nextFrameNumber_.reset();
    return number;
}

}  // namespace trelvano::ble::sim
