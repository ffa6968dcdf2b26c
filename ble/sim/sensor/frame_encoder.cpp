/*
 * Serialises one sample into a data frame. The content flags decide both which groups are written
 * and what the header announces, so a receiver can work out the layout from the header alone. The
 * groups carry no tags or lengths of their own, which makes their order part of the format.
 */
#include "frame_encoder.h"

#include "byte_writer.h"
#include "sensor_protocol.h"

namespace trelvano::ble::sim {
namespace {

void vector3(ByteWriter& w, const Vec3f& v) {
    for (float value : v) w.f32(value);
}

}  // namespace

std::vector<uint8_t> encodeFrame(const FrameHeader& header, const FrameContent& content) {
    using namespace proto;
    // Masked once and used for the length, the header and the groups, so the three cannot
    // disagree. The header takes 7 bytes; adding acceleration (12) and temperature (1) gives 20.
    const uint16_t flags = header.contentFlags & kAllGroups;
    std::vector<uint8_t> frame;
    frame.reserve(frameLength(flags));
    ByteWriter w(frame);
    w.u8(header.code);
    w.u24(header.frameNumber & kFrameNumberMask);
    w.u8(header.rate);
    w.u16(flags);

    const MotionSample& m = content.motion;
    if (flags & kQuat) {
        for (float value : m.quat) w.f32(value);
    }
    if (flags & kEuler) vector3(w, m.euler);
    if (flags & kAccel) vector3(w, m.accel);
    if (flags & kGyro) vector3(w, m.gyro);
    if (flags & kMag) vector3(w, m.mag);
    if (flags & kLinearAccel) vector3(w, m.linearAccel);
    if (flags & kAccelRaw) vector3(w, m.accelRaw);
    if (flags & kGyroRaw) vector3(w, m.gyroRaw);
    if (flags & kMagRaw) vector3(w, m.magRaw);
    if (flags & kBaro) w.f32(m.pressure);
    if (flags & kTemp) w.u8(m.temperature);
    if (flags & kBattery) w.u8(content.battery);
    if (flags & kMagStatus) {
        w.u8(content.magStatus.state);
        w.u8(content.magStatus.percent);
        w.u16(content.magStatus.disturbance);
    }
    return frame;
}

}  // namespace trelvano::ble::sim
