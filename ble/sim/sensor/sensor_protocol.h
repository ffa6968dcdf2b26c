// The sensor's byte protocol as the firmware speaks it: command and reply codes, the
// content groups of a data frame and the fixed reply layouts. Multi-byte fields are
// little-endian; floats are IEEE 754 single precision.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trelvano::ble::sim::proto {

// Commands and their replies (reply = command + 1).
constexpr uint8_t kFirmwareInfo = 0x01;
constexpr uint8_t kLedBlink = 0x03;
constexpr uint8_t kPower = 0x05;
constexpr uint8_t kMagCalibration = 0x07;
constexpr uint8_t kFusionMode = 0x09;
constexpr uint8_t kRecordStart = 0x20;
constexpr uint8_t kRecordStop = 0x22;
constexpr uint8_t kUploadRequest = 0x24;
constexpr uint8_t kUploadStop = 0x28;
constexpr uint8_t kRealtimeRequest = 0x2D;
constexpr uint8_t kRealtimeStop = 0x30;
constexpr uint8_t kBodyPartRequest = 0x32;
constexpr uint8_t replyCode(uint8_t command) { return static_cast<uint8_t>(command + 1); }

// Data frames.
constexpr uint8_t kRecordFrame = 0x27;
constexpr uint8_t kRealtimeFrame = 0x2F;

// Status bytes.
constexpr uint8_t kStatusOk = 0x01;
constexpr uint8_t kStatusRejected = 0x00;
constexpr uint8_t kStatusAlreadyRecording = 0xFF;
constexpr uint8_t kStatusBusyRecording = 0x02;

// Command lengths: shorter writes are ignored.
constexpr size_t kLedBlinkLength = 4;
constexpr size_t kPowerLength = 2;
constexpr size_t kMagCalibrationLength = 2;
constexpr size_t kFusionModeLength = 2;
constexpr size_t kRecordStartLength = 16;
constexpr size_t kRealtimeRequestLength = 4;
constexpr size_t kRecordNameLength = 12;
constexpr size_t kRecordNameOffset = 4;
static_assert(kRecordNameOffset + kRecordNameLength == kRecordStartLength, "0x20 layout");

// Power actions (0x05), calibration actions (0x07) and fusion modes (0x09).
constexpr uint8_t kPowerNone = 0, kPowerOff = 1, kPowerRestart = 2;
constexpr uint8_t kCalibrationStart = 1, kCalibrationStop = 2, kCalibrationLastAction = 6;
constexpr uint8_t kFusionNone = 0, kFusionSixAxis = 1, kFusionNineAxis = 2;

// The content groups of a frame, bit k of contentFlags naming group k.
enum Group : uint16_t {
    kQuat = 1u << 0,
    kEuler = 1u << 1,
    kAccel = 1u << 2,
    kGyro = 1u << 3,
    kMag = 1u << 4,
    kLinearAccel = 1u << 5,
    kAccelRaw = 1u << 6,
    kGyroRaw = 1u << 7,
    kMagRaw = 1u << 8,
    kBaro = 1u << 9,
    kTemp = 1u << 10,
    kBattery = 1u << 11,
    kMagStatus = 1u << 12,
};
constexpr int kGroupCount = 13;
constexpr uint16_t kAllGroups = 0x1FFF;
constexpr size_t kGroupSize[kGroupCount] = {16, 12, 12, 12, 12, 12, 12, 12, 12, 4, 1, 1, 4};

// Frame header: code, 24-bit frame number, rate, contentFlags.
constexpr size_t kFrameNumberOffset = 1;
constexpr size_t kFrameRateOffset = 4;
constexpr size_t kFrameFlagsOffset = 5;
constexpr size_t kFrameHeaderLength = 7;
constexpr uint32_t kFrameNumberMask = 0xFFFFFF;

constexpr size_t frameLength(uint16_t contentFlags) {
    size_t length = kFrameHeaderLength;
    for (int bit = 0; bit < kGroupCount; ++bit) {
        if (contentFlags & (1u << bit)) length += kGroupSize[bit];
    }
    return length;
}
static_assert(frameLength(0) == 7 && frameLength(kAllGroups) == 129, "frame sizes");
static_assert(frameLength(0x1E3F) == 93 && frameLength(0x081D) == 60, "frame sizes");

// Reply 0x02: firmware information.
constexpr size_t kInfoFactoryVersionOffset = 1;
constexpr size_t kInfoSerialOffset = 5;
constexpr size_t kInfoMemoryOffset = 9;
constexpr size_t kInfoBleVersionOffset = 10;
constexpr size_t kInfoFusionOffset = 14;
constexpr size_t kInfoBatteryOffset = 15;
constexpr size_t kInfoReplyLength = 16;
static_assert(kInfoSerialOffset == kInfoFactoryVersionOffset + 4 &&
                  kInfoMemoryOffset == kInfoSerialOffset + 4 &&
                  kInfoBleVersionOffset == kInfoMemoryOffset + 1 &&
                  kInfoFusionOffset == kInfoBleVersionOffset + 4 &&
                  kInfoBatteryOffset == kInfoFusionOffset + 1 && kInfoReplyLength == kInfoBatteryOffset + 1,
              "0x02 layout");

// Reply 0x25: upload answer.
constexpr size_t kUploadStatusOffset = 1;
constexpr size_t kUploadNameOffset = 2;
constexpr size_t kUploadRateOffset = 14;
constexpr size_t kUploadFirstOffset = 15;
constexpr size_t kUploadLastOffset = 19;
constexpr size_t kUploadCountOffset = 23;
constexpr size_t kUploadReplyLength = 27;
static_assert(kUploadRateOffset == kUploadNameOffset + kRecordNameLength &&
                  kUploadFirstOffset == kUploadRateOffset + 1 &&
                  kUploadLastOffset == kUploadFirstOffset + 4 &&
                  kUploadCountOffset == kUploadLastOffset + 4 && kUploadReplyLength == kUploadCountOffset + 4,
              "0x25 layout");

// Reply 0x2E: code, status, the rate in use, the contentFlags in use.
constexpr size_t kRealtimeReplyLength = 5;

// The largest notification the link carries: the ATT payload of the sensor's MTU 247.
constexpr size_t kMaxNotification = 244;

}  // namespace trelvano::ble::sim::proto
