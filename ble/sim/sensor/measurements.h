// Everything a frame reports at one instant: the motion, the battery that drops slowly, and the
// magnetometer-calibration state that the fusion mode and the calibration commands drive.
#pragma once

#include "frame_encoder.h"
#include "motion_model.h"

#include <trelvano/ble/sim.h>

#include <chrono>
#include <cstdint>

namespace trelvano::ble::sim {

// The battery loses one percent per kBatteryStep and stops dropping at kBatteryFloor.
constexpr Micros kBatteryStep = std::chrono::minutes(2);
constexpr uint8_t kBatteryFloor = 5;

class Measurements {
public:
    Measurements(int variant, uint8_t batteryAtStart);
    // Times are on the link's clock; origin is when the sensor joined the world.
    void setOrigin(Micros origin) { origin_ = origin; }

    FrameContent at(Micros now) const;
    uint8_t battery(Micros now) const;

    uint8_t fusionMode() const { return fusionMode_; }
    void setFusionMode(uint8_t mode) { fusionMode_ = mode; }
    void startCalibration(Micros now);
    // Ends a calibration under way; the previous calibration stays in force.
    void stopCalibration();
    MagStatus magStatus(Micros now) const;

private:
    MotionModel motion_;
    uint8_t batteryAtStart_;
    Micros origin_{0};
    uint8_t fusionMode_;
    bool calibrating_ = false;
    Micros calibrationStart_{0};
};

}  // namespace trelvano::ble::sim
