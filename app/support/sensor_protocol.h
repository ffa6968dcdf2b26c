// The sensor's byte protocol: command and reply codes, the real-time request, the layout of the
// real-time (0x2F) and record (0x27) data frames with their contentFlags groups, and the sample
// that the real-time decoder hands to the exercise counter.
//
// A command is the raw bytes of one GATT write, byte 0 its code; a reply carries the code of its
// command plus one. Multi-byte fields are little-endian, floats IEEE 754 single precision, and
// nothing is padded. Frames come from a sensor, so every read here is bounded by the buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Command and reply codes; no other code is sent or read.
enum : std::uint8_t {
    CMD_FW_INFO_REQUEST = 0x01,
    CMD_FW_INFO_REPLY = 0x02,
    CMD_LED_BLINK = 0x03,
    CMD_LED_BLINK_REPLY = 0x04,
    CMD_POWER = 0x05,
    CMD_POWER_REPLY = 0x06,
    CMD_MAG_CALI = 0x07,
    CMD_MAG_CALI_REPLY = 0x08,
    CMD_FUSION = 0x09,
    CMD_FUSION_REPLY = 0x0A,
    CMD_RECORD_START = 0x20,
    CMD_RECORD_START_REPLY = 0x21,
    CMD_RECORD_STOP = 0x22,
    CMD_RECORD_STOP_REPLY = 0x23,
    CMD_UPLOAD_REQUEST = 0x24,
    CMD_UPLOAD_REPLY = 0x25,
    CMD_RECORD_DATA = 0x27,
    CMD_UPLOAD_STOP = 0x28,
    CMD_UPLOAD_STOP_REPLY = 0x29,
    CMD_RT_REQUEST = 0x2D,
    CMD_RT_REPLY = 0x2E,
    CMD_RT_DATA = 0x2F,
    CMD_RT_STOP = 0x30,
    CMD_RT_STOP_REPLY = 0x31,
    CMD_BODY_PART_REQUEST = 0x32,
    CMD_BODY_PART_REPLY = 0x33,
};

// Status bytes of the replies that carry one in byte 1.
constexpr std::uint8_t kReplyStatusSuccess = 0x01;
constexpr std::uint8_t kReplyStatusAlreadyRecording = 0xFF;  // reply 0x21 only

// The measurement groups a data frame can carry, in bit order of contentFlags.
enum class FrameGroup : std::uint8_t {
    quat,       // attitude quaternion w, x, y, z
    euler,      // Euler angles x, y, z in degrees
    accel,      // acceleration in g
    gyro,       // angular rate in degrees per second
    mag,        // magnetic field in mGauss
    laccel,     // linear acceleration in g
    accelraw,   // uncalibrated acceleration in g
    gyroraw,    // uncalibrated angular rate in degrees per second
    magraw,     // uncalibrated magnetic field in mGauss
    baro,       // barometric pressure in Pa (float)
    temp,       // temperature in degrees (uint8)
    battery,    // battery level in percent (uint8)
    magstatus,  // magnetometer calibration status (uint8, uint8, uint16)
};
constexpr int kFrameGroupCount = 13;

constexpr std::uint16_t frameGroupMask(FrameGroup group) {
    return static_cast<std::uint16_t>(1u << static_cast<unsigned>(group));
}

constexpr std::size_t frameGroupSize(FrameGroup group) {
    switch (group) {
        case FrameGroup::quat:
            return 16;
        case FrameGroup::baro:
        case FrameGroup::magstatus:
            return 4;
        case FrameGroup::temp:
        case FrameGroup::battery:
            return 1;
        default:
            return 12;
    }
}

constexpr std::uint16_t CONTENT_QUAT = frameGroupMask(FrameGroup::quat);
constexpr std::uint16_t CONTENT_EULER = frameGroupMask(FrameGroup::euler);
constexpr std::uint16_t CONTENT_ACCEL = frameGroupMask(FrameGroup::accel);
constexpr std::uint16_t CONTENT_GYRO = frameGroupMask(FrameGroup::gyro);
constexpr std::uint16_t CONTENT_MAG = frameGroupMask(FrameGroup::mag);
constexpr std::uint16_t CONTENT_LACCEL = frameGroupMask(FrameGroup::laccel);
constexpr std::uint16_t CONTENT_ACCELRAW = frameGroupMask(FrameGroup::accelraw);
constexpr std::uint16_t CONTENT_GYRORAW = frameGroupMask(FrameGroup::gyroraw);
constexpr std::uint16_t CONTENT_MAGRAW = frameGroupMask(FrameGroup::magraw);
constexpr std::uint16_t CONTENT_BARO = frameGroupMask(FrameGroup::baro);
constexpr std::uint16_t CONTENT_TEMP = frameGroupMask(FrameGroup::temp);
constexpr std::uint16_t CONTENT_BATTERY = frameGroupMask(FrameGroup::battery);
constexpr std::uint16_t CONTENT_MAGSTATUS = frameGroupMask(FrameGroup::magstatus);
constexpr std::uint16_t CONTENT_ALL = 0x1FFF;  // bits 13 to 15 name no group

// The real-time panel's default request and the motion-capture mode's fixed one.
constexpr std::uint16_t CONTENT_RT_PANEL_DEFAULT = 0x1E3F;
constexpr std::uint16_t CONTENT_MOTION_CAPTURE = 0x081D;

// CMD_RT_REQUEST: code, rate in Hz, uint16 contentFlags.
constexpr std::size_t kRtRequestSize = 4;
std::array<std::uint8_t, kRtRequestSize> makeRtRequest(std::uint8_t rate, std::uint16_t contentFlags);

// Layout of a 0x2F or 0x27 frame: code, 24-bit frame number, rate, contentFlags, then every
// present group in bit order, packed.
constexpr std::size_t kFrameCodeOffset = 0;
constexpr std::size_t kFrameNumberOffset = 1;
constexpr std::size_t kFrameRateOffset = 4;
constexpr std::size_t kFrameContentFlagsOffset = 5;
constexpr std::size_t kFrameHeaderSize = 7;

// Frame length for the given contentFlags: 7 without groups, 129 with all thirteen.
constexpr std::size_t frameSizeFor(std::uint16_t contentFlags) {
    std::size_t size = kFrameHeaderSize;
    for (int bit = 0; bit < kFrameGroupCount; ++bit) {
        if (contentFlags & (1u << bit)) {
            size += frameGroupSize(static_cast<FrameGroup>(bit));
        }
    }
    return size;
}
static_assert(frameSizeFor(0) == 7);
static_assert(frameSizeFor(CONTENT_ALL) == 129);

// Little-endian reads of a received byte buffer; bytes beyond its end read as zero, so a field
// that the sensor did not send is 0 whatever the buffer's size. Alignment-safe.
class FrameBytes {
public:
    FrameBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(data ? size : 0) {}

    std::size_t size() const { return size_; }
    std::uint8_t u8(std::size_t offset) const { return byteAt(offset, 0); }
    std::uint16_t u16(std::size_t offset) const { return static_cast<std::uint16_t>(readLE(offset, 2)); }
    std::uint32_t u24(std::size_t offset) const { return readLE(offset, 3); }
    std::uint32_t u32(std::size_t offset) const { return readLE(offset, 4); }
    float f32(std::size_t offset) const {
        const std::uint32_t bits = u32(offset);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    std::uint8_t code() const { return u8(kFrameCodeOffset); }
    std::uint32_t frameNumber() const { return u24(kFrameNumberOffset); }
    std::uint8_t rate() const { return u8(kFrameRateOffset); }
    std::uint16_t contentFlags() const { return u16(kFrameContentFlagsOffset); }

private:
    // Byte offset + index, without letting the sum wrap around.
    std::uint8_t byteAt(std::size_t offset, std::size_t index) const {
        return offset < size_ && index < size_ - offset ? data_[offset + index] : 0;
    }
    std::uint32_t readLE(std::size_t offset, std::size_t width) const {
        std::uint32_t value = 0;
        for (std::size_t i = width; i-- > 0;) {
            value = (value << 8) | byteAt(offset, i);
        }
        return value;
    }

    const std::uint8_t* data_;
    std::size_t size_;
};

// One present group of a frame: where it starts and how many bytes it takes. inBuffer tells
// whether all of it lies inside the buffer that was walked.
struct FrameGroupSpan {
    FrameGroup group;
    std::size_t offset;
    std::size_t size;
    bool inBuffer;
};

// Calls visit(FrameGroupSpan) for every group whose bit is set in the frame's contentFlags, in
// bit order. Bits 13 to 15 and bytes after the last group are not looked at. Reads only the
// header (through FrameBytes); the visitor reads the group's bytes.
template <typename Visitor>
void walkFrameGroups(const FrameBytes& frame, Visitor&& visit) {
    const std::uint16_t flags = frame.contentFlags();
    std::size_t offset = kFrameHeaderSize;
    for (int bit = 0; bit < kFrameGroupCount; ++bit) {
        if (!(flags & (1u << bit))) {
            continue;
        }
        const FrameGroup group = static_cast<FrameGroup>(bit);
        const std::size_t size = frameGroupSize(group);
        visit(FrameGroupSpan{group, offset, size, offset + size <= frame.size()});
        offset += size;
    }
}

// Three floats x, y, z (or the first three of a quaternion) starting at offset.
std::array<float, 3> readVector3(const FrameBytes& frame, std::size_t offset);
// The four quaternion floats w, x, y, z starting at offset.
std::array<float, 4> readQuaternion(const FrameBytes& frame, std::size_t offset);

// The magstatus group.
enum MagCaliState : std::uint8_t {
    MAG_CALI_SIX_AXIS = 0,            // "6-Axis Mode"
    MAG_CALI_NINE_AXIS_COMPLETE = 1,  // "9-Axis Mode, complete"
    MAG_CALI_NINE_AXIS_ONGOING = 2,   // "9-Axis Mode, ongoing"
};
struct MagStatus {
    std::uint8_t magCaliState;
    std::uint8_t magCaliPercent;
    std::uint16_t magDisturb;
};
MagStatus readMagStatus(const FrameBytes& frame, std::size_t offset);

// The latest sample for the exercise counter, filled from one 0x2F frame; a value whose group
// the frame lacks is 0. Linear acceleration comes before angular rate here, unlike in the frame.
struct AnalysisSample {
    float values[16];
};
static_assert(sizeof(AnalysisSample) == 64);
constexpr std::size_t kSampleQuat = 0;     // w, x, y, z
constexpr std::size_t kSampleEuler = 4;    // x, y, z in degrees
constexpr std::size_t kSampleAccel = 7;    // x, y, z in g
constexpr std::size_t kSampleLaccel = 10;  // x, y, z in g
constexpr std::size_t kSampleGyro = 13;    // x, y, z in degrees per second

AnalysisSample analysisSampleFromFrame(const FrameBytes& frame);
