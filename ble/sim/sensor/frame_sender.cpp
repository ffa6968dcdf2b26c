/*
 * Passes each frame to emit_ after asking the controls whether it gets a fault. A Join fault parks
 * the frame in held_, and the next send() or flush() empties it.
 */
#include "frame_sender.h"

#include "sensor_protocol.h"

#include <algorithm>

namespace trelvano::ble::sim {

void FrameSender::send(std::vector<uint8_t> frame) {
    // This path returns before nextFrame(), so the frame that releases a held one does not advance
    // the fault plan. If the two do not fit in one notification, they go out separately, oldest
    // first.
    if (!held_.empty()) {
        if (held_.size() + frame.size() <= proto::kMaxNotification) {
            held_.insert(held_.end(), frame.begin(), frame.end());
            emit_(held_);
        } else {
            emit_(held_);
            emit_(frame);
        }
        held_.clear();
        return;
    }
    const FaultDecision decision = controls_.nextFrame();
    if (!decision.fault) {
        emit_(frame);
        return;
    }
    switch (*decision.fault) {
        case FrameFault::Drop:
            break;
        case FrameFault::Join:
            held_ = std::move(frame);
            break;
        case FrameFault::Repeat:
            emit_(frame);
            emit_(frame);
            break;
        case FrameFault::Truncate: {
            // A 41-byte frame is cut to 20 by default. The minimum below stops a large setting
            // from padding the frame with zeros.
            const size_t length = decision.truncatedLength == 0 ? frame.size() / 2 : decision.truncatedLength;
            frame.resize(std::min(length, frame.size()));
            emit_(frame);
            break;
        }
    }
}

void FrameSender::flush() {
    if (held_.empty()) return;
    emit_(held_);
    held_.clear();
}

}  // namespace trelvano::ble::sim
