// The data frames of a notification line. A sensor may send several whole frames in one
// notification; each frame's content flags give its length, so the frames are taken one after
// the other for as long as the next byte is the frame code again.
#pragma once

#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>

#include "support/sensor_protocol.h"

// A notification line turned back into bytes, at most the largest value a notification carries;
// bytes the line does not supply read as zero.
struct NotificationBytes {
    static constexpr unsigned kCapacity = 512;
    std::array<std::uint8_t, kCapacity> bytes{};
    unsigned count = 0;
};
NotificationBytes notificationBytes(const QString& line);

// Calls visit(const FrameBytes&) for each frame of the line whose first byte is frameCode: the
// first frame, then every further one that starts with frameCode right after the one before.
// A frame cut short reads as zero past the bytes received. Returns the number of frames.
template <typename Visitor>
int forEachFrame(const NotificationBytes& line, std::uint8_t frameCode, Visitor&& visit) {
    int frames = 0;
    std::size_t offset = 0;
    while (offset < line.count && line.bytes[offset] == frameCode) {
        const FrameBytes rest(line.bytes.data() + offset, line.count - offset);
        const std::size_t size = frameSizeFor(rest.contentFlags());
        visit(FrameBytes(line.bytes.data() + offset, std::min<std::size_t>(size, rest.size())));
        ++frames;
        offset += size;
    }
    return frames;
}
