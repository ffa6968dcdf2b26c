/*
 * Compares each frame number with the one before, modulo 2^24.
 */
#include "frames/lost_frames.h"

namespace {

constexpr std::uint32_t kNumberMask = 0xFFFFFF;
constexpr std::uint32_t kHalfRange = 0x800000;
constexpr std::uint32_t kListedMissing = 5;  // more missing frames are written as a range

}  // namespace

std::optional<QString> LostFrameTracker::next(std::uint32_t n) {
    n &= kNumberMask;
    // From 16777214 to 1 the step is 3, so 16777215 and 0 are missing.
    const std::uint32_t step = (n - m_last) & kNumberMask;
    const std::uint32_t first = (m_last + 1) & kNumberMask;
    // Stored before the returns, so a repeat or a step back also becomes the new reference.
    m_last = n;
    if (step == 1) {
        return std::nullopt;
    }
    if (step == 0 || step >= kHalfRange) {
        return QString();
    }
    const std::uint32_t missing = step - 1;
    if (missing > kListedMissing) {
        return QStringLiteral("[%1~%2]").arg(first).arg((n - 1) & kNumberMask);
    }
    QString text;
    for (std::uint32_t k = 0; k < missing; ++k) {
        text += QString::number((first + k) & kNumberMask) + QLatin1Char(' ');
    }
    return text;
}
