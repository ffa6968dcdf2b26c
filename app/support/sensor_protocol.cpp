/*
 * Packs the real-time request and decodes frame fields through the bounded reads of FrameBytes, so
 * a cut-off frame gives zeros instead of a read past its end. analysisSampleFromFrame lets
 * walkFrameGroups find each group's offset and uses the vector readers to fill the sample.
 */
#include "support/sensor_protocol.h"

// Low flag byte first: rate 50 with flags 0x1E3F gives 2D 32 3F 1E.
std::array<std::uint8_t, kRtRequestSize> makeRtRequest(std::uint8_t rate, std::uint16_t contentFlags) {
    return {CMD_RT_REQUEST, rate, static_cast<std::uint8_t>(contentFlags & 0xFF),
            static_cast<std::uint8_t>(contentFlags >> 8)};
}

std::array<float, 3> readVector3(const FrameBytes& frame, std::size_t offset) {
    return {frame.f32(offset), frame.f32(offset + 4), frame.f32(offset + 8)};
}

std::array<float, 4> readQuaternion(const FrameBytes& frame, std::size_t offset) {
    return {frame.f32(offset), frame.f32(offset + 4), frame.f32(offset + 8), frame.f32(offset + 12)};
}

MagStatus readMagStatus(const FrameBytes& frame, std::size_t offset) {
    return {frame.u8(offset), frame.u8(offset + 1), frame.u16(offset + 2)};
}

AnalysisSample analysisSampleFromFrame(const FrameBytes& frame) {
    // The value-initialisation zeroes all sixteen floats, which is what leaves absent groups at 0.
    AnalysisSample sample{};
    const auto put = [&sample](std::size_t index, const auto& values) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            sample.values[index + i] = values[i];
        }
    };
    // Offsets depend on which groups precede: with flags 0x081D, quat starts at 7, accel at 23 and
    // gyro at 35, and gyro lands in values[13] to values[15].
    walkFrameGroups(frame, [&](const FrameGroupSpan& span) {
        switch (span.group) {
            case FrameGroup::quat:
                put(kSampleQuat, readQuaternion(frame, span.offset));
                break;
            case FrameGroup::euler:
                put(kSampleEuler, readVector3(frame, span.offset));
                break;
            case FrameGroup::accel:
                put(kSampleAccel, readVector3(frame, span.offset));
                break;
            case FrameGroup::laccel:
                put(kSampleLaccel, readVector3(frame, span.offset));
                break;
            case FrameGroup::gyro:
                put(kSampleGyro, readVector3(frame, span.offset));
                break;
            default:
                break;
        }
    });
    return sample;
}
