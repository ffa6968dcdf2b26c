/*
 * Appends one encoded frame to the store per tick until capture reports that the recording is
 * over.
 */
#include "recorder.h"

#include "frame_encoder.h"
#include "sensor_protocol.h"

namespace trelvano::ble::sim {

void Recorder::start(FirmwareLink& link, const RecordName& name, uint8_t rate, uint16_t durationSeconds,
                     uint16_t contentFlags) {
    link_ = &link;
    store_.erase(name, rate, contentFlags & proto::kAllGroups);
    // 10 seconds at rate 50 give 500 frames; a duration of 0 gives 0, which capture takes as no
    // limit.
    frameLimit_ = static_cast<uint64_t>(durationSeconds) * rate;
    ticker_.every(link, rate, [this](uint64_t) {
        const bool more = capture();
        // Stopped before changed_ runs, so that a status taken there no longer shows a recording.
        if (!more) ticker_.stop();
        changed_();
        return more;
    });
}

bool Recorder::capture() {
    const FrameHeader header{proto::kRecordFrame, store_.nextFrameNumber(), store_.rate(),
                             store_.contentFlags()};
    if (!store_.append(encodeFrame(header, measurements_.at(link_->now())))) return false;  // memory full
    return frameLimit_ == 0 || store_.frameCount() < frameLimit_;
}

}  // namespace trelvano::ble::sim
