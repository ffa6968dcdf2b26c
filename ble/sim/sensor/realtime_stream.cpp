/*
 * Sends a numbered frame of the current measurements on each tick and calls changed_ after it.
 */
#include "realtime_stream.h"

#include "sensor_protocol.h"

namespace trelvano::ble::sim {

RealtimeStream::RealtimeStream(const Measurements& measurements, SensorControls& controls,
                               FrameSender::Emit emit, std::function<void()> changed)
    : measurements_(measurements),
      controls_(controls),
      sender_(controls, std::move(emit)),
      changed_(std::move(changed)) {}

void RealtimeStream::start(FirmwareLink& link, uint8_t rate, uint16_t contentFlags) {
    link_ = &link;
    rate_ = rate;
    contentFlags_ = contentFlags & proto::kAllGroups;
    ticker_.every(link, rate, [this](uint64_t) {
        sendFrame();
        changed_();
        return true;
    });
}

// nextNumber_ stays as it is, so the next stream continues the numbering.
void RealtimeStream::stop() {
    ticker_.stop();
    sender_.flush();
}

void RealtimeStream::sendFrame() {
    // An override replaces the count and later frames go on from it; 0xFFFFFF is followed by 0.
    // The number advances whatever sender_ does with the frame.
    if (const auto number = controls_.takeNextFrameNumber()) nextNumber_ = *number & proto::kFrameNumberMask;
    const FrameHeader header{proto::kRealtimeFrame, nextNumber_, rate_, contentFlags_};
    nextNumber_ = (nextNumber_ + 1) & proto::kFrameNumberMask;
    sender_.send(encodeFrame(header, measurements_.at(link_->now())));
}

}  // namespace trelvano::ble::sim
