// The command handler: one reply per command, exactly in the protocol's layouts.
#include "sensor_firmware.h"
#include "sensor_protocol.h"
#include "sensor_replies.h"

#include <algorithm>

namespace trelvano::ble::sim {
namespace {

// Little-endian: the bytes 0x34 0x12 give 0x1234.
uint16_t u16At(const uint8_t* data) { return static_cast<uint16_t>(data[0] | data[1] << 8); }

// Limits only the upper end; a rate of 0 passes through, and the callers reject it.
uint8_t clampRate(uint8_t rate) { return static_cast<uint8_t>(std::min<int>(rate, kMaxRateHz)); }

}  // namespace

// A write that arrives while the sensor is off, is empty, or meets a responsiveness other than
// Normal has no effect and gets no reply. Otherwise the first byte picks JSON or binary handling,
// and the status is published even if the handler returned early.
void SensorFirmwareImpl::onWrite(const uint8_t* data, size_t length) {
    if (!powered_ || length == 0 || controls_.responsiveness() != Responsiveness::Normal) return;
    if (data[0] == '{') {
        handleJson(data, length);
    } else {
        handleCommand(data, length);
    }
    publish();
}

void SensorFirmwareImpl::handleJson(const uint8_t* data, size_t length) {
    const auto text =
        json_.reply(std::string(reinterpret_cast<const char*>(data), length), measurements_.fusionMode());
    // Text that yields no reply is dropped silently.
    if (text) emit(std::vector<uint8_t>(text->begin(), text->end()));
}

// Each case checks the length before it reads past the code byte. A command that is too short, or
// has an unknown code, gets no reply at all, while a bad value in a complete command is answered
// with kStatusRejected.
void SensorFirmwareImpl::handleCommand(const uint8_t* data, size_t length) {
    using namespace proto;
    const uint8_t code = data[0];
    switch (code) {
        case kFirmwareInfo:
            emit(firmwareInfoReply({kFactoryFirmwareVersion, serialNumber_, kMemoryMB, kBleFirmwareVersion,
                                    measurements_.fusionMode(), measurements_.battery(link_->now())}));
            break;
        case kLedBlink:
            if (length < kLedBlinkLength) return;
            emit(statusReply(code, data[1] == 4 || data[1] == 8 ? kStatusOk : kStatusRejected));
            break;
        case kPower:
            if (length < kPowerLength) return;
            power(data[1]);
            break;
        case kMagCalibration:
            if (length < kMagCalibrationLength) return;
            if (data[1] > kCalibrationLastAction) {
                emit(statusReply(code, kStatusRejected));
                return;
            }
            if (data[1] == kCalibrationStart) measurements_.startCalibration(link_->now());
            if (data[1] == kCalibrationStop) measurements_.stopCalibration();
            emit(statusReply(code, kStatusOk));
            break;
        case kFusionMode:
            if (length < kFusionModeLength) return;
            if (data[1] > kFusionNineAxis) {
                emit(statusReply(code, kStatusRejected));
                return;
            }
            // kFusionNone is acknowledged but leaves the current mode in force.
            if (data[1] != kFusionNone) measurements_.setFusionMode(data[1]);
            emit(statusReply(code, kStatusOk));
            break;
        case kRecordStart:
            if (length < kRecordStartLength) return;
            startRecording(data);
            break;
        case kRecordStop:
            // The reply is built before the stop, because running() would be false afterwards and
            // a good stop would be reported as rejected.
            emit(statusReply(code, recorder_.running() ? kStatusOk : kStatusRejected));
            recorder_.stop();
            break;
        case kUploadRequest:
            requestUpload();
            break;
        case kUploadStop:
            uploader_.stop();
            // Acknowledged whether or not an upload was running; kRealtimeStop does the same.
            emit(statusReply(code, kStatusOk));
            break;
        case kRealtimeRequest:
            if (length < kRealtimeRequestLength) return;
            // Byte 1 is the rate, bytes 2 and 3 are the content flags.
            requestRealtime(data[1], u16At(data + 2));
            break;
        case kRealtimeStop:
            stream_.stop();
            emit(statusReply(code, kStatusOk));
            break;
        case kBodyPartRequest:
            emit({replyCode(code), identity_.bodyPart});
            break;
        default:
            break;
    }
}

// Needs a command of at least kRecordStartLength bytes, which handleCommand has checked, since the
// name is copied without a further test.
void SensorFirmwareImpl::startRecording(const uint8_t* command) {
    using namespace proto;
    if (recorder_.running()) {
        emit(statusReply(kRecordStart, kStatusAlreadyRecording));
        return;
    }
    const uint8_t rate = clampRate(command[1]);
    if (rate == 0 || uploader_.running()) {  // the upload reads the memory a new recording erases
        emit(statusReply(kRecordStart, kStatusRejected));
        return;
    }
    RecordName name;
    std::copy(command + kRecordNameOffset, command + kRecordNameOffset + kRecordNameLength, name.begin());
    emit(statusReply(kRecordStart, kStatusOk));
    // The command carries no content flags: the recording takes those of the last accepted
    // real-time request, or kDefaultRecordContent if there was none. Bytes 2 and 3 are the
    // duration in seconds.
    recorder_.start(*link_, name, rate, u16At(command + 2), lastContent_);
}

// Refused while recording, because the store is still growing, and when there are no frames to
// send.
void SensorFirmwareImpl::requestUpload() {
    using namespace proto;
    if (recorder_.running()) {
        emit(uploadReply(kStatusBusyRecording, store_));
        return;
    }
    if (store_.frameCount() == 0) {
        emit(uploadReply(kStatusRejected, store_));
        return;
    }
    // The reply goes out before the uploader starts, so it precedes the data.
    emit(uploadReply(kStatusOk, store_));
    uploader_.start(*link_);
}

void SensorFirmwareImpl::requestRealtime(uint8_t requestedRate, uint16_t contentFlags) {
    using namespace proto;
    const uint8_t rate = clampRate(requestedRate);
    const uint16_t content = contentFlags & kAllGroups;
    // A rejected request leaves both a running stream and lastContent_ untouched.
    if (rate == 0) {
        emit(realtimeReply(kStatusRejected, 0, content));
        return;
    }
    lastContent_ = content;
    // Reports the rate and content really used, after clamping and masking, so they may differ
    // from those requested.
    emit(realtimeReply(kStatusOk, rate, content));
    stream_.start(*link_, rate, content);
}

void SensorFirmwareImpl::power(uint8_t action) {
    using namespace proto;
    if (action > kPowerRestart) {
        emit(statusReply(kPower, kStatusRejected));
        return;
    }
    // Acknowledged first, since powerDown leads to the connection being dropped. An accepted
    // action that is neither off nor restart ends with this reply.
    emit(statusReply(kPower, kStatusOk));
    if (action == kPowerOff) powerDown(kPowerOffTime);
    if (action == kPowerRestart) powerDown(kRestartTime);
}

}  // namespace trelvano::ble::sim
