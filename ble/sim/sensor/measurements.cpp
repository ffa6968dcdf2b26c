/*
 * Works out what the sensor measures at a given moment. Nothing is stored per sample: motion,
 * battery and magnetometer status are computed from the time since origin_, the calibration start
 * and the fusion mode, so equal times give equal content while those stay unchanged.
 */
#include "measurements.h"

#include "sensor_protocol.h"

#include <trelvano/ble/sim_sensor.h>

#include <algorithm>
#include <cmath>

namespace trelvano::ble::sim {

Measurements::Measurements(int variant, uint8_t batteryAtStart)
    : motion_(variant), batteryAtStart_(batteryAtStart), fusionMode_(proto::kFusionNineAxis) {}

FrameContent Measurements::at(Micros now) const {
    FrameContent content;
    content.motion = motion_.sample(std::chrono::duration<double>(now - origin_).count());
    content.battery = battery(now);
    content.magStatus = magStatus(now);
    return content;
}

uint8_t Measurements::battery(Micros now) const {
    // Dividing two durations gives the number of whole steps elapsed; the charge drops by one for
    // each and stops at kBatteryFloor.
    const auto used = (now - origin_) / kBatteryStep;
    return static_cast<uint8_t>(std::max<int64_t>(kBatteryFloor, batteryAtStart_ - used));
}

void Measurements::startCalibration(Micros now) {
    calibrating_ = true;
    calibrationStart_ = now;
}

void Measurements::stopCalibration() { calibrating_ = false; }

MagStatus Measurements::magStatus(Micros now) const {
    MagStatus status;
    // Calibration ends by itself when its time is up, even without stopCalibration().
    const bool ongoing = calibrating_ && now - calibrationStart_ < kCalibrationTime;
    // Multiplying first keeps the integer division exact enough: 2.5 s of 10 s gives 25.
    status.percent = ongoing ? static_cast<uint8_t>(100 * (now - calibrationStart_) / kCalibrationTime) : 100;
    if (fusionMode_ == proto::kFusionSixAxis) {
        status.state = 0;
    } else {
        status.state = ongoing ? 2 : 1;
    }
    const double seconds = std::chrono::duration<double>(now - origin_).count();
    // Swings between 1 and 9, repeating about every 7 seconds.
    status.disturbance = static_cast<uint16_t>(std::lround(5.0 + 4.0 * std::sin(seconds * 0.9)));
    return status;
}

}  // namespace trelvano::ble::sim
