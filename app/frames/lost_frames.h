// Lost-frame detection on the 24-bit frame numbers of a stream of data frames.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

class LostFrameTracker {
public:
    // The lost-frame line for the frame numbered n, which becomes the reference for the next:
    // - nothing when n follows the previous number (16777215 is followed by 0);
    // - the missing numbers, each followed by a blank, when one to five are missing;
    // - "[first~last]" when more are missing;
    // - the empty text when n repeats the previous number or goes back (a restarted stream).
    // Half the number range ahead counts as missing frames, the other half as going back.
    // Before the first frame the previous number is 0.
    std::optional<QString> next(std::uint32_t n);

private:
    std::uint32_t m_last = 0;
};
