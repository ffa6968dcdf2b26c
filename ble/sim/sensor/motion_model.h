// A deterministic motion of a sensor held in a moving hand: the hand waves the sensor about
// its x axis in bursts (angular-rate peaks well above 100 degrees per second), tilts and turns
// it more slowly and moves it a few centimetres. Every measurement of one instant is derived
// from the same attitude and position, so the groups of a frame agree with each other.
#pragma once

#include <array>
#include <cstdint>

namespace trelvano::ble::sim {

using Vec3f = std::array<float, 3>;

struct MotionSample {
    std::array<float, 4> quat{};  // sensor to world, w, x, y, z, unit length
    Vec3f euler{};                // ZYX angles in degrees: roll (x), pitch (y), yaw (z)
    Vec3f accel{};                // g, specific force in the sensor frame (gravity included)
    Vec3f gyro{};                 // degrees per second, sensor frame
    Vec3f mag{};                  // mGauss, sensor frame
    Vec3f linearAccel{};          // g, accel without gravity
    Vec3f accelRaw{};             // uncalibrated: calibrated * scale + bias
    Vec3f gyroRaw{};
    Vec3f magRaw{};
    float pressure = 0;       // Pa
    uint8_t temperature = 0;  // degrees Celsius
};

// The fixed errors of the uncalibrated groups: raw = calibrated * scale + bias.
struct AxisCalibration {
    Vec3f bias;
    Vec3f scale;
};
constexpr AxisCalibration kAccelErrors{{0.012f, -0.008f, 0.021f}, {1.004f, 0.997f, 1.002f}};
constexpr AxisCalibration kGyroErrors{{0.35f, -0.21f, 0.12f}, {1.002f, 0.998f, 1.001f}};
constexpr AxisCalibration kMagErrors{{35.0f, -22.0f, 48.0f}, {1.03f, 0.97f, 1.01f}};

// The earth's field in the world frame (x north, z up): 500 mGauss, dipping 60 degrees.
constexpr float kFieldStrength = 500.0f;
constexpr float kFieldDipDeg = 60.0f;

class MotionModel {
public:
    // variant shifts the phases, so that sensors with different variants move differently.
    explicit MotionModel(int variant);

    // The sensor's state t seconds after it started.
    MotionSample sample(double t) const;

private:
    std::array<double, 4> phase_;
};

}  // namespace trelvano::ble::sim
