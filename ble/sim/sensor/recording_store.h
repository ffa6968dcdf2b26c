// The sensor's memory for one recording: its name, rate and content, and its record frames
// (0x27, numbered from 1) back to back. Starting a recording erases the previous one; a
// recording stops growing when the memory is full.
#pragma once

#include "sensor_protocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace trelvano::ble::sim {

using RecordName = std::array<uint8_t, proto::kRecordNameLength>;

class RecordingStore {
public:
    explicit RecordingStore(size_t capacityBytes) : capacity_(capacityBytes) {}

    void erase(const RecordName& name, uint8_t rate, uint16_t contentFlags);
    // False (and nothing stored) when the frame does not fit into the memory any more.
    bool append(const std::vector<uint8_t>& frame);

    const RecordName& name() const { return name_; }
    uint8_t rate() const { return rate_; }
    uint16_t contentFlags() const { return contentFlags_; }
    uint32_t frameCount() const { return count_; }
    uint32_t nextFrameNumber() const { return count_ + 1; }
    // Frame i (0-based) of the recording; valid while the store is unchanged.
    const uint8_t* frame(uint32_t index) const {
        return bytes_.data() + static_cast<size_t>(index) * frameLength_;
    }
    size_t frameLength() const { return frameLength_; }

private:
    size_t capacity_;
    RecordName name_{};
    uint8_t rate_ = 0;
    uint16_t contentFlags_ = 0;
    size_t frameLength_ = 0;
    uint32_t count_ = 0;
    std::vector<uint8_t> bytes_;
};

}  // namespace trelvano::ble::sim
