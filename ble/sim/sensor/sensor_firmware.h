// The firmware of one simulated sensor: takes commands on the command characteristic and
// answers with one notification per reply or data frame.
#pragma once

#include "json_commands.h"
#include "measurements.h"
#include "realtime_stream.h"
#include "recorder.h"
#include "recording_store.h"
#include "sensor_controls.h"
#include "sensor_identity.h"
#include "ticker.h"
#include "uploader.h"

#include <trelvano/ble/sim_sensor.h>

#include <mutex>
#include <string>
#include <vector>

namespace trelvano::ble::sim {

// Commands enter through onWrite, and the work they start continues on tickers. The test controls
// go straight to controls_, which has its own lock, and status reads a locked copy; the other
// members have no lock here, so they belong to the thread that runs the firmware.
class SensorFirmwareImpl final : public SensorFirmware {
public:
    SensorFirmwareImpl(const std::string& name, const std::string& address);

    void attach(FirmwareLink& link) override;
    void onDisconnect() override;
    void onWrite(const uint8_t* data, size_t length) override;

    void setFaultEvery(FrameFault fault, uint32_t n) override { controls_.setEvery(fault, n); }
    void faultNext(FrameFault fault, uint32_t count) override { controls_.addNext(fault, count); }
    void setTruncatedLength(size_t length) override { controls_.setTruncatedLength(length); }
    void clearFaults() override { controls_.clear(); }
    void setResponsiveness(Responsiveness responsiveness) override {
        controls_.setResponsiveness(responsiveness);
    }
    void setNextFrameNumber(uint32_t number) override { controls_.setNextFrameNumber(number); }
    SensorStatus status() const override;

private:
    void handleCommand(const uint8_t* data, size_t length);
    void handleJson(const uint8_t* data, size_t length);
    void startRecording(const uint8_t* command);
    void requestUpload();
    void requestRealtime(uint8_t rate, uint16_t contentFlags);
    void power(uint8_t action);
    // Stops all transfers and the recording, then schedules the drop and the later boot.
    void powerDown(Micros offTime);
    void boot();

    void emit(const std::vector<uint8_t>& bytes);
    // Must follow a change of state, or status keeps returning the old snapshot.
    void publish();

    SensorIdentity identity_;
    uint32_t serialNumber_;
    // Members are built in this order: controls_, measurements_ and store_ have to stay above the
    // stream, recorder and uploader, which are constructed from them.
    SensorControls controls_;
    Measurements measurements_;
    RecordingStore store_;
    RealtimeStream stream_;
    Recorder recorder_;
    Uploader uploader_;
    JsonCommands json_;
    Ticker powerTicker_;
    FirmwareLink* link_ = nullptr;
    bool powered_ = true;
    // Content flags for the next recording, replaced by each accepted real-time request.
    uint16_t lastContent_ = kDefaultRecordContent;

    // Guards status_ only.
    mutable std::mutex statusMutex_;
    SensorStatus status_;
};

}  // namespace trelvano::ble::sim
