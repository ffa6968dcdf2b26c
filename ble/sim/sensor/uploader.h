// The upload of the stored recording: its record frames in order, one per kUploadFramePeriod,
// through the fault plan.
#pragma once

#include "frame_sender.h"
#include "recording_store.h"
#include "ticker.h"

#include <cstdint>
#include <functional>

namespace trelvano::ble::sim {

class Uploader {
public:
    Uploader(const RecordingStore& store, SensorControls& controls, FrameSender::Emit emit,
             std::function<void()> changed)
        : store_(store), sender_(controls, std::move(emit)), changed_(std::move(changed)) {}

    // Starts from the first frame (a running upload starts over).
    void start(FirmwareLink& link);
    void stop();
    bool running() const { return ticker_.active(); }

private:
    const RecordingStore& store_;
    FrameSender sender_;
    std::function<void()> changed_;
    Ticker ticker_;
    uint32_t next_ = 0;
};

}  // namespace trelvano::ble::sim
