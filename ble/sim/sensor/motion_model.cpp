/*
 * Turns a time in seconds into one full set of sensor readings, with no state changed between
 * calls. The attitude comes from phase-shifted sine waves; sample differentiates it numerically
 * for the angular rate and uses it to rotate the world's acceleration, gravity and magnetic field
 * into the sensor frame. The raw groups are then derived from the calibrated ones. The same time
 * and variant give the same sample, so calls may come in any order.
 */
#include "motion_model.h"

#include <cmath>

namespace trelvano::ble::sim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr double kStandardGravity = 9.80665;  // m/s^2 per g
constexpr double kPascalPerMetre = 12.01;     // pressure drop per metre of height near sea level
constexpr double kWaveHz = 0.8;               // the waving movement
constexpr double kBurstSeconds = 12.0;        // waving grows and fades over this cycle

struct Quat {
    double w, x, y, z;
};

Quat operator*(const Quat& a, const Quat& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

Quat conjugate(const Quat& q) { return {q.w, -q.x, -q.y, -q.z}; }

// A turn of angle radians about x (0), y (1) or, for any other axis value, z. The angle is halved
// because a rotation multiplies by the quaternion on both sides.
Quat aboutAxis(int axis, double angle) {
    Quat q{std::cos(angle / 2), 0, 0, 0};
    const double s = std::sin(angle / 2);
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = s;
    return q;
}

// v' = q* v q: a world vector expressed in the sensor frame.
std::array<double, 3> toSensor(const Quat& q, const std::array<double, 3>& v) {
    // The conjugate undoes the rotation only while q has unit length; a longer q would also
    // stretch the vector.
    const Quat r = conjugate(q) * Quat{0, v[0], v[1], v[2]} * q;
    return {r.x, r.y, r.z};
}

double wave(double t, double hz, double phase) { return std::sin(2 * kPi * hz * t + phase); }

Vec3f toFloat(const std::array<double, 3>& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

Vec3f uncalibrated(const Vec3f& v, const AxisCalibration& c) {
    return {v[0] * c.scale[0] + c.bias[0], v[1] * c.scale[1] + c.bias[1], v[2] * c.scale[2] + c.bias[2]};
}

// ZYX angles in radians: roll (x), pitch (y), yaw (z).
std::array<double, 3> angles(double t, const std::array<double, 4>& p) {
    // burst runs from 0 to 1, so the fast roll swings by 15 to 55 degrees; at 55 degrees and 0.8
    // Hz its rate peaks near 55 * 2 * pi * 0.8 = 276 degrees per second.
    const double burst = 0.5 - 0.5 * std::cos(2 * kPi * t / kBurstSeconds + p[1]);
    const double roll = (15 + 40 * burst) * wave(t, kWaveHz, p[0]) + 10 * wave(t, 0.13, p[3]);
    const double pitch = 25 * wave(t, 0.17, p[2]) + 10 * wave(t, kWaveHz, p[0] + 0.6);
    const double yaw = 40 * wave(t, 0.23, p[3]) + 15 * wave(t, 0.05, p[1]);
    return {roll * kDeg, pitch * kDeg, yaw * kDeg};
}

Quat attitude(double t, const std::array<double, 4>& p) {
    const auto a = angles(t, p);
    // The rightmost factor acts first: roll, then pitch, then yaw, about the world axes. In
    // another order quat would no longer match the Euler angles.
    return aboutAxis(2, a[2]) * aboutAxis(1, a[1]) * aboutAxis(0, a[0]);
}

// The hand's position in metres is a sum of A sin(w t + phase); its acceleration follows exactly.
struct Sway {
    double amplitude, hz, phase;
};

double position(const Sway& s, double t) { return s.amplitude * wave(t, s.hz, s.phase); }
double acceleration(const Sway& s, double t) {
    const double w = 2 * kPi * s.hz;
    // Second derivative of position. An amplitude of 0.12 m at 0.8 Hz peaks at 0.12 * 5.03^2,
    // about 3.03 m/s^2 or 0.31 g.
    return -s.amplitude * w * w * wave(t, s.hz, s.phase);
}

}  // namespace

MotionModel::MotionModel(int variant) : phase_{0.9 * variant, 2.1 * variant, 1.3 * variant, 0.7 * variant} {}

MotionSample MotionModel::sample(double t) const {
    const std::array<double, 4>& p = phase_;
    const Quat q = attitude(t, p);

    // Angular rate in the sensor frame: 2 q* dq/dt, by a central difference.
    constexpr double h = 1e-4;
    const Quat before = attitude(t - h, p), after = attitude(t + h, p);
    const Quat dq{(after.w - before.w) / (2 * h), (after.x - before.x) / (2 * h),
                  (after.y - before.y) / (2 * h), (after.z - before.z) / (2 * h)};
    // The vector part is half the angular rate in radians per second; the factor 2 and the change
    // to degrees are applied where s.gyro is set.
    const Quat rate = conjugate(q) * dq;

    const Sway swayX{0.12, kWaveHz, p[0]}, swayY{0.06, 0.4, p[2]};
    const Sway swayZ1{0.08, kWaveHz, p[0] + 1.2}, swayZ2{0.05, 0.1, p[3]};
    const std::array<double, 3> motion{
        acceleration(swayX, t) / kStandardGravity, acceleration(swayY, t) / kStandardGravity,
        (acceleration(swayZ1, t) + acceleration(swayZ2, t)) / kStandardGravity};
    const double height = position(swayZ1, t) + position(swayZ2, t);
    const std::array<double, 3> linear = toSensor(q, motion);
    const std::array<double, 3> gravity = toSensor(q, {0, 0, 1});  // what an accelerometer at rest reads
    const double dip = kFieldDipDeg * kDeg;
    const std::array<double, 3> field =
        toSensor(q, {kFieldStrength * std::cos(dip), 0, -kFieldStrength * std::sin(dip)});

    MotionSample s;
    s.quat = {static_cast<float>(q.w), static_cast<float>(q.x), static_cast<float>(q.y),
              static_cast<float>(q.z)};
    const auto a = angles(t, p);
    s.euler = toFloat({a[0] / kDeg, a[1] / kDeg, a[2] / kDeg});
    s.linearAccel = toFloat(linear);
    s.accel = toFloat({linear[0] + gravity[0], linear[1] + gravity[1], linear[2] + gravity[2]});
    s.gyro = toFloat({2 * rate.x / kDeg, 2 * rate.y / kDeg, 2 * rate.z / kDeg});
    s.mag = toFloat(field);
    s.accelRaw = uncalibrated(s.accel, kAccelErrors);
    s.gyroRaw = uncalibrated(s.gyro, kGyroErrors);
    s.magRaw = uncalibrated(s.mag, kMagErrors);
    // Rising by 0.1 m lowers the pressure by about 1.2 Pa, on top of a slow drift of 2 Pa either
    // way over 300 seconds.
    s.pressure = static_cast<float>(101325.0 - kPascalPerMetre * height + 2.0 * wave(t, 1.0 / 300, p[1]));
    // The range 25.4 to 26.6 rounds to 25, 26 or 27.
    s.temperature = static_cast<uint8_t>(std::lround(26.0 + 0.6 * wave(t, 1.0 / 900, p[2])));
    return s;
}

}  // namespace trelvano::ble::sim
