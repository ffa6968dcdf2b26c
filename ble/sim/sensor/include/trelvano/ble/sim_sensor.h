// The simulated sensor's firmware as tests see it: fault knobs and a status snapshot.
// Tests reach it through
//   std::dynamic_pointer_cast<SensorFirmware>(world().firmware(deviceId)).
// Every member is safe to call from any thread.
//
// Behaviour in brief:
// - Real-time frames (0x2D) and recordings (0x20) run at 1 to kMaxRateHz frames per second; a
//   requested rate above the maximum runs at the maximum, rate 0 is refused.
// - Frame numbers count up by one per real-time frame from 1 after power-on, continue across
//   stops, starts and rate changes, and wrap from 0xFFFFFF to 0. Record frames are numbered
//   1 to N within their recording.
// - A recording stores the content of the last real-time request (kDefaultRecordContent
//   before the first one) at its own rate, for its duration (0: until stopped) or until the
//   memory (kMemoryMB) is full. The upload sends its frames one per kUploadFramePeriod.
// - Power off drops the link and stays silent for kPowerOffTime, then the sensor boots;
//   restart drops the link and boots after kRestartTime. Booting ends streams, uploads,
//   recordings and calibration and restarts the frame numbers; the fusion mode, the settings
//   and the stored recording stay.
#pragma once

#include <trelvano/ble/sim.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace trelvano::ble::sim {

constexpr int kMaxRateHz = 200;
constexpr uint8_t kMemoryMB = 16;
constexpr uint16_t kDefaultRecordContent = 0x1E3F;
constexpr Micros kUploadFramePeriod{5000};
constexpr Micros kPowerOffTime = std::chrono::seconds(30);
constexpr Micros kRestartTime = std::chrono::seconds(2);
// Reply-to-disconnect delay of power off and restart, so that the reply 0x06 leaves first.
constexpr Micros kPowerDropDelay = std::chrono::milliseconds(50);
// A magnetometer calibration runs this long from 0 to 100 percent.
constexpr Micros kCalibrationTime = std::chrono::seconds(10);

// Faults of data frames (0x2F and 0x27; replies are never touched). When several faults fall
// on one frame, the first of this list wins.
enum class FrameFault {
    Drop,      // not sent: its frame number is missing at the receiver
    Join,      // held and sent in one notification with the next frame (when both fit the MTU)
    Repeat,    // sent twice, the same frame number in both
    Truncate,  // cut short (see setTruncatedLength)
};

enum class Responsiveness {
    Normal,
    IgnoreCommands,  // writes are ignored (no reply, no effect); running streams go on
    Silent,          // writes are ignored and nothing is notified; frame numbers keep counting
};

struct SensorStatus {
    bool powered = true;
    bool streaming = false;
    uint8_t streamRate = 0;
    uint16_t streamContent = 0;
    bool recording = false;
    uint32_t storedFrames = 0;
    bool uploading = false;
    uint8_t fusionMode = 0;  // 1 six-axis, 2 nine-axis
};

class SensorFirmware : public Firmware {
public:
    // Every nth data frame gets the fault (0: off); restarts that fault's count.
    virtual void setFaultEvery(FrameFault fault, uint32_t n) = 0;
    // The next count data frames get the fault, in addition to setFaultEvery.
    virtual void faultNext(FrameFault fault, uint32_t count) = 0;
    // Length of a truncated frame in bytes; 0 (the default) cuts a frame to half its length.
    virtual void setTruncatedLength(size_t length) = 0;
    // Every fault off; responsiveness back to Normal.
    virtual void clearFaults() = 0;
    virtual void setResponsiveness(Responsiveness responsiveness) = 0;
    // The number the next real-time frame carries (the low 24 bits).
    virtual void setNextFrameNumber(uint32_t number) = 0;

    virtual SensorStatus status() const = 0;
};

}  // namespace trelvano::ble::sim
