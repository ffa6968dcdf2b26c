/*
 * Holds the naming and header of a recording's files and the decoding of one received frame into
 * the RTTRANS_BLE2RMT record that the CSV export prints. decodeRealtimeFrame copies the fixed
 * fields, then lets walkFrameGroups call back for each group with its kind and offset, and stores
 * it in the matching field. Array fields go through put, single values are assigned directly. The
 * functions share no changing state.
 */
#include "motion/imu_data_format.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "support/sensor_protocol.h"
#include "views/attitude_math.h"

const QMap<int, QString> g_partNameMap = {
    {0, QStringLiteral("未知")},
    {kPartHip, QStringLiteral("胯")},
    {kPartLeftFoot, QStringLiteral("左脚")},
    {kPartRightFoot, QStringLiteral("右脚")},
};

ImuDataHeader newImuDataHeader() {
    // The braces zero the whole header, so bytes of model that the copy below does not reach are
    // 0.
    ImuDataHeader header{};
    header.magic = kImuDataMagic;
    header.version = kImuDataVersion;
    std::memcpy(header.model, kImuDataModel, sizeof kImuDataModel);
    header.frameCount = 0;
    return header;
}

QString imuRawFilePath(const QString& folder, const QString& stamp) {
    return QStringLiteral("%1/%2.%3").arg(folder, stamp, QStringLiteral("raw"));
}

// The part code is written as two lowercase hex digits: "a.raw" with code 10 gives "a.raw_0a.dat".
QString imuDataFilePath(const QString& rawPath, int partCode) {
    return QStringLiteral("%1_%2.%3")
        .arg(rawPath)
        .arg(partCode, 2, 16, QLatin1Char('0'))
        .arg(QStringLiteral("dat"));
}

namespace {

// Copied byte by byte: the fields of the packed record may lie at any address.
template <std::size_t N>
void put(RTTRANS_BLE2RMT& out, std::size_t offset, const std::array<float, N>& values) {
    // N sets how many bytes are written, so the field at offset must hold at least N floats.
    std::memcpy(reinterpret_cast<unsigned char*>(&out) + offset, values.data(), sizeof(float) * N);
}

}  // namespace

// Taking the array by reference lets only a buffer of exactly kImuFrameBufferSize bytes be passed.
void decodeRealtimeFrame(const std::uint8_t (&frame)[kImuFrameBufferSize], RTTRANS_BLE2RMT& out) {
    // Cleared first, so a group the frame does not carry reads as zero and not as the value of an
    // earlier frame.
    out = RTTRANS_BLE2RMT{};
    const FrameBytes bytes(frame, kImuFrameBufferSize);
    out.command = bytes.code();
    out.frameNumber = bytes.u32(kFrameNumberOffset);
    out.contentFlags = bytes.contentFlags();
    walkFrameGroups(bytes, [&](const FrameGroupSpan& span) {
        switch (span.group) {
            case FrameGroup::quat: {
                const std::array<float, 4> q = readQuaternion(bytes, span.offset);
                put(out, offsetof(RTTRANS_BLE2RMT, quat), q);
                float x = 0, y = 0, z = 0;
                // q holds w first, as the CSV columns also have it, while this call takes w last;
                // passing q in its own order would give wrong angles.
                quatToEulerDeg(q[1], q[2], q[3], q[0], &x, &y, &z);
                // The angles are derived here so that a frame with only a quaternion has them too.
                // An euler group visited later overwrites them. The size is spelled out because it
                // cannot be deduced from a braced list.
                put<3>(out, offsetof(RTTRANS_BLE2RMT, euler), {x, y, z});
                break;
            }
            case FrameGroup::euler:
                put(out, offsetof(RTTRANS_BLE2RMT, euler), readVector3(bytes, span.offset));
                break;
            case FrameGroup::accel:
                put(out, offsetof(RTTRANS_BLE2RMT, accel), readVector3(bytes, span.offset));
                break;
            case FrameGroup::gyro:
                put(out, offsetof(RTTRANS_BLE2RMT, gyro), readVector3(bytes, span.offset));
                break;
            case FrameGroup::mag:
                put(out, offsetof(RTTRANS_BLE2RMT, mag), readVector3(bytes, span.offset));
                break;
            case FrameGroup::laccel:
                put(out, offsetof(RTTRANS_BLE2RMT, laccel), readVector3(bytes, span.offset));
                break;
            case FrameGroup::accelraw:
                put(out, offsetof(RTTRANS_BLE2RMT, accelRaw), readVector3(bytes, span.offset));
                break;
            case FrameGroup::gyroraw:
                put(out, offsetof(RTTRANS_BLE2RMT, gyroRaw), readVector3(bytes, span.offset));
                break;
            case FrameGroup::magraw:
                put(out, offsetof(RTTRANS_BLE2RMT, magRaw), readVector3(bytes, span.offset));
                break;
            case FrameGroup::baro:
                out.pressure = bytes.f32(span.offset);
                break;
            case FrameGroup::temp:
                // Temperature and battery are single unsigned bytes, so they hold whole numbers
                // from 0 to 255.
                out.temperature = bytes.u8(span.offset);
                break;
            case FrameGroup::battery:
                out.battery = bytes.u8(span.offset);
                break;
            // This one group is unpacked into three fields of the record.
            case FrameGroup::magstatus: {
                const MagStatus status = readMagStatus(bytes, span.offset);
                out.magCaliState = status.magCaliState;
                out.magCaliPercent = status.magCaliPercent;
                out.magDisturb = status.magDisturb;
                break;
            }
        }
    });
}
