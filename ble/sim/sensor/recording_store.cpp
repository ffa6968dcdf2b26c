/*
 * Keeps equally long frames in one byte vector, so that a frame is found by multiplying its index
 * by the length.
 */
#include "recording_store.h"

namespace trelvano::ble::sim {

void RecordingStore::erase(const RecordName& name, uint8_t rate, uint16_t contentFlags) {
    name_ = name;
    rate_ = rate;
    contentFlags_ = contentFlags;
    frameLength_ = proto::frameLength(contentFlags);
    count_ = 0;
    bytes_.clear();
    bytes_.shrink_to_fit();
}

bool RecordingStore::append(const std::vector<uint8_t>& frame) {
    // A frame of another length would shift the offset of each later one, so it is refused too.
    if (frame.size() != frameLength_ || bytes_.size() + frame.size() > capacity_) return false;
    bytes_.insert(bytes_.end(), frame.begin(), frame.end());
    ++count_;
    return true;
}

}  // namespace trelvano::ble::sim
