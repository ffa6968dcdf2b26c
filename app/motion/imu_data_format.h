// The motion-capture data files and the decoded real-time frame.
//
// A recording is one ".raw" file and one ".dat" file per sensor, in the folder "ImuData" under
// the application directory. All four share one 256-byte head: the 44-byte ImuDataHeader, zeros,
// and the 16-byte signature at offset 240. A ".dat" file goes on with one 176-byte ImuDataRecord
// per recorded frame; the ".raw" file ends at 256. Other tools read these files, so the layouts
// below are fixed to the byte; integers are little-endian.
#pragma once

#include <QMap>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the data files are written as they lie in memory");

#pragma pack(push, 1)

struct ImuDataHeader {
    std::uint32_t magic;       // kImuDataMagic
    std::uint32_t version;     // kImuDataVersion
    char model[32];            // kImuDataModel, zero-padded
    std::uint32_t frameCount;  // records per ".dat" file
};

// The latest real-time notification of a sensor as its worker keeps it, zero-padded.
constexpr std::size_t kImuFrameBufferSize = 164;

struct ImuDataRecord {
    std::int32_t frameIndex;  // 0 for the first record
    std::uint64_t timeMs;     // monotonic clock, the same in the three records of one tick
    std::uint8_t frame[kImuFrameBufferSize];
};

// One decoded real-time frame; groups absent from the frame stay zero.
struct RTTRANS_BLE2RMT {
    std::uint8_t command;
    std::uint32_t frameNumber;  // frame bytes 1 to 4: the 24-bit frame number, the rate on top
    std::uint16_t contentFlags;
    float quat[4];   // w, x, y, z
    float euler[3];  // degrees
    float accel[3];
    float gyro[3];
    float mag[3];
    float laccel[3];
    float accelRaw[3];
    float gyroRaw[3];
    float magRaw[3];
    float pressure;
    std::uint8_t temperature;
    std::uint8_t battery;
    std::uint8_t magCaliState;
    std::uint8_t magCaliPercent;
    std::uint16_t magDisturb;
};

#pragma pack(pop)

static_assert(sizeof(ImuDataHeader) == 44);
static_assert(offsetof(ImuDataHeader, magic) == 0);
static_assert(offsetof(ImuDataHeader, version) == 4);
static_assert(offsetof(ImuDataHeader, model) == 8);
static_assert(offsetof(ImuDataHeader, frameCount) == 40);

static_assert(sizeof(ImuDataRecord) == 176);
static_assert(offsetof(ImuDataRecord, frameIndex) == 0);
static_assert(offsetof(ImuDataRecord, timeMs) == 4);
static_assert(offsetof(ImuDataRecord, frame) == 12);

static_assert(sizeof(RTTRANS_BLE2RMT) == 129);

constexpr std::uint32_t kImuDataMagic = 1024;
constexpr std::uint32_t kImuDataVersion = 1;
constexpr char kImuDataModel[] = "NOLT Y8 IMU";
constexpr char kImuDataSignature[] = "*********KALVORN";  // written without its NUL
constexpr std::size_t kImuDataSignatureSize = sizeof kImuDataSignature - 1;
static_assert(kImuDataSignatureSize == 16);
constexpr long kImuFrameCountOffset = offsetof(ImuDataHeader, frameCount);
constexpr long kImuSignatureOffset = 240;
constexpr long kImuDataHeadSize = 256;  // where the records begin
static_assert(kImuSignatureOffset + static_cast<long>(kImuDataSignatureSize) == kImuDataHeadSize);

// The header of a new recording, frame count 0.
ImuDataHeader newImuDataHeader();

// Body-part codes that the sensors report.
constexpr int kPartHip = 0x0B;
constexpr int kPartLeftFoot = 0x13;
constexpr int kPartRightFoot = 0x14;
// The parts in the order of a recording's sensors, its rows' columns and its data files.
constexpr std::array<int, 3> kPartsInRowOrder = {kPartHip, kPartLeftFoot, kPartRightFoot};

// Body-part code to name: 0 "未知", 0x0B "胯", 0x13 "左脚", 0x14 "右脚"; other codes have none.
extern const QMap<int, QString> g_partNameMap;

// "<folder>/<yyyyMMdd_HHmmss>.raw" for a recording started at stamp.
QString imuRawFilePath(const QString& folder, const QString& stamp);
// The ".dat" file of a body part beside a ".raw" file: the raw path, "_", the part code as two
// lower-case hex digits, ".dat".
QString imuDataFilePath(const QString& rawPath, int partCode);

// Decodes the groups that the frame's contentFlags name; the Euler angles come from the
// quaternion unless the frame carries them. The code and the length are not checked.
void decodeRealtimeFrame(const std::uint8_t (&frame)[kImuFrameBufferSize], RTTRANS_BLE2RMT& out);
