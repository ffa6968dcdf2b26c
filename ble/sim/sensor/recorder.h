// An on-sensor recording: record frames (0x27) sampled at the recording's rate into the store,
// for the recording's duration (0: no limit), until stopped, or until the memory is full.
#pragma once

#include "measurements.h"
#include "recording_store.h"
#include "ticker.h"

#include <cstdint>
#include <functional>

namespace trelvano::ble::sim {

class Recorder {
public:
    Recorder(const Measurements& measurements, RecordingStore& store, std::function<void()> changed)
        : measurements_(measurements), store_(store), changed_(std::move(changed)) {}

    // Erases the store and records from one period from now on.
    void start(FirmwareLink& link, const RecordName& name, uint8_t rate, uint16_t durationSeconds,
               uint16_t contentFlags);
    void stop() { ticker_.stop(); }
    bool running() const { return ticker_.active(); }

private:
    bool capture();

    const Measurements& measurements_;
    RecordingStore& store_;
    std::function<void()> changed_;
    FirmwareLink* link_ = nullptr;
    Ticker ticker_;
    uint64_t frameLimit_ = 0;  // 0: none
};

}  // namespace trelvano::ble::sim
