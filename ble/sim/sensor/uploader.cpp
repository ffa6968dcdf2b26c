/*
 * Sends one stored frame per tick and ends its own ticker after the last.
 */
#include "uploader.h"

#include <trelvano/ble/sim_sensor.h>

namespace trelvano::ble::sim {

void Uploader::start(FirmwareLink& link) {
    next_ = 0;
    const auto perSecond = static_cast<uint32_t>(std::chrono::seconds(1) / kUploadFramePeriod);
    ticker_.every(link, perSecond, [this](uint64_t) {
        if (next_ >= store_.frameCount()) return false;
        const uint8_t* frame = store_.frame(next_++);
        sender_.send(std::vector<uint8_t>(frame, frame + store_.frameLength()));
        const bool more = next_ < store_.frameCount();
        // Stopped before changed_ runs, so the callback already sees running() as false; stop()
        // also flushes the sender after the final frame.
        if (!more) stop();
        changed_();
        return more;
    });
}

void Uploader::stop() {
    ticker_.stop();
    sender_.flush();
}

}  // namespace trelvano::ble::sim
