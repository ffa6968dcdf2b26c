// The motion model through the frames: every group of one frame agrees with the attitude.
#include "sensor_fixture.h"

#include <cmath>

namespace trelvano::ble::sim::test {
namespace {

// Records one minute of full frames from a simulated sensor and checks that their groups describe
// the same motion. The quaternion is the reference: Euler angles, gravity, magnetic field and
// angular rate are each derived from it or rotated by it and compared. The recording is made once
// for the suite and then only read, so the fixture tests can run in any order. Small vector and
// quaternion helpers do the mathematics independently of the firmware.
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
using Vec = std::array<double, 3>;
using Quat = std::array<double, 4>;  // w, x, y, z

// Rotation matrix of a unit quaternion (sensor to world), row-major.
std::array<Vec, 3> matrixOf(const Quat& q) {
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
             {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
             {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}}};
}

Vec toWorld(const std::array<Vec, 3>& r, const Vec& v) {
    return {r[0][0] * v[0] + r[0][1] * v[1] + r[0][2] * v[2],
            r[1][0] * v[0] + r[1][1] * v[1] + r[1][2] * v[2],
            r[2][0] * v[0] + r[2][1] * v[1] + r[2][2] * v[2]};
}

// Hamilton product. It does not commute, so swapping the arguments would give the turn in other
// axes.
Quat multiply(const Quat& a, const Quat& b) {
    return {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
            a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
            a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
            a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]};
}

class SensorMotion : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The sensor is gone when this returns, and only
    // the copied frame bytes remain.
    static void SetUpTestSuite() {
        SensorFixture s;
        s.stream(100, 0x1FFF);
        s.link.advance(60s);
        frames_ = new std::vector<std::vector<uint8_t>>(s.frames());
    }
    static void TearDownTestSuite() {
        delete frames_;
        frames_ = nullptr;
    }
    static const std::vector<std::vector<uint8_t>>& frames() { return *frames_; }

private:
    static std::vector<std::vector<uint8_t>>* frames_;
};
std::vector<std::vector<uint8_t>>* SensorMotion::frames_ = nullptr;

TEST_F(SensorMotion, AttitudeEulerGravityAndFieldAgree) {
    ASSERT_EQ(frames().size(), 6000u);
    const double dip = 60 * kDeg;
    for (const auto& f : frames()) {
        const Quat q = floatsAt<4>(f, full::kQuat);
        ASSERT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-5);
        const auto r = matrixOf(q);

        const Vec euler = floatsAt<3>(f, full::kEuler);
        // Angles are in degrees, in the order roll, pitch, yaw, for a matrix built as yaw, then
        // pitch, then roll.
        ASSERT_NEAR(euler[0], std::atan2(r[2][1], r[2][2]) / kDeg, 0.01);
        ASSERT_NEAR(euler[1], std::asin(-r[2][0]) / kDeg, 0.01);
        ASSERT_NEAR(euler[2], std::atan2(r[1][0], r[0][0]) / kDeg, 0.01);

        const Vec accel = floatsAt<3>(f, full::kAccel), linear = floatsAt<3>(f, full::kLinearAccel);
        // Taking the linear part from the measured acceleration leaves gravity in sensor axes.
        // Turned to world axes it must be (0, 0, 1), so the unit is g and the z axis points up.
        const Vec gravity = toWorld(r, {accel[0] - linear[0], accel[1] - linear[1], accel[2] - linear[2]});
        ASSERT_NEAR(gravity[0], 0, 1e-5);
        ASSERT_NEAR(gravity[1], 0, 1e-5);
        ASSERT_NEAR(gravity[2], 1, 1e-5);
        ASSERT_LT(std::hypot(linear[0], linear[1], linear[2]), 1.0);

        const Vec field = toWorld(r, floatsAt<3>(f, full::kMag));
        // A field of 500 dipping 60 degrees has a horizontal part of 250 along x and a vertical
        // part of about -433.
        ASSERT_NEAR(field[0], 500 * std::cos(dip), 0.05);
        ASSERT_NEAR(field[1], 0, 0.05);
        ASSERT_NEAR(field[2], -500 * std::sin(dip), 0.05);

        ASSERT_NEAR(f32At(f, full::kBaro), 101325.0, 20.0);
        ASSERT_GE(f[full::kTemp], 25);
        ASSERT_LE(f[full::kTemp], 27);
    }
}

TEST_F(SensorMotion, AngularRateMatchesTheAttitudeChange) {
    const double dt = 0.01;
    for (size_t k = 0; k + 1 < frames().size(); ++k) {
        const Quat a = floatsAt<4>(frames()[k], full::kQuat), b = floatsAt<4>(frames()[k + 1], full::kQuat);
        Quat step = multiply({a[0], -a[1], -a[2], -a[3]}, b);  // the turn in the sensor frame
        // A quaternion and its negative stand for the same attitude. Choosing w >= 0 gives the
        // short way round; otherwise a tiny step could appear as nearly a full turn.
        if (step[0] < 0) step = {-step[0], -step[1], -step[2], -step[3]};
        const double s = std::sqrt(step[1] * step[1] + step[2] * step[2] + step[3] * step[3]);
        // atan2 stays accurate for the tiny turns of 10 ms, where an arccosine of a value close to
        // 1 loses digits.
        const double angle = 2 * std::atan2(s, step[0]);
        const Vec g0 = floatsAt<3>(frames()[k], full::kGyro), g1 = floatsAt<3>(frames()[k + 1], full::kGyro);
        for (int i = 0; i < 3; ++i) {
            // Axis times angle over time gives degrees per second. With no turn there is no axis,
            // and the guard avoids dividing zero by zero.
            const double fromAttitude = s > 0 ? step[i + 1] / s * angle / dt / kDeg : 0;
            // The attitude change gives the mean rate over the interval, so it is compared with
            // the average of the rates at both ends.
            ASSERT_NEAR((g0[i] + g1[i]) / 2, fromAttitude, 1.0) << "frame " << k << " axis " << i;
        }
    }
}

TEST_F(SensorMotion, WavingGivesRepeatedAngularRatePeaks) {
    // Peaks of the x rate above 100 degrees per second at the centre of 11 samples, more
    // than a second apart: what a repetition counter counts.
    int peaks = 0;
    size_t last = 0;
    double maxRateZ = 0, maxYaw = 0;
    // The bounds leave five frames on either side of k, so the window below stays inside the
    // recording.
    for (size_t k = 5; k + 5 < frames().size(); ++k) {
        const double x = f32At(frames()[k], full::kGyro);
        bool centre = x > 100;
        for (size_t j = k - 5; j <= k + 5 && centre; ++j)
            centre = j == k || f32At(frames()[j], full::kGyro) < x;
        // 100 frames are one second at this rate. The first peak is exempt from the distance,
        // since there is no earlier one to measure from.
        if (centre && (peaks == 0 || k - last > 100)) {
            ++peaks;
            last = k;
        }
        // Offset 8 skips two floats to reach the third component: z for the rate, yaw for the
        // angles.
        maxRateZ = std::max(maxRateZ, static_cast<double>(f32At(frames()[k], full::kGyro + 8)));
        maxYaw = std::max(maxYaw, static_cast<double>(f32At(frames()[k], full::kEuler + 8)));
    }
    EXPECT_GE(peaks, 20);
    EXPECT_GT(maxRateZ, 50);
    EXPECT_GT(maxYaw, 10);
}

TEST_F(SensorMotion, RawGroupsAreTheCalibratedOnesWithBiasAndScale) {
    const std::pair<size_t, size_t> groups[] = {
        {full::kAccel, full::kAccelRaw}, {full::kGyro, full::kGyroRaw}, {full::kMag, full::kMagRaw}};
    for (const auto& [calibrated, raw] : groups) {
        for (int axis = 0; axis < 3; ++axis) {
            // raw = scale * calibrated + bias, from two frames far apart, must hold for all.
            auto value = [&](size_t frame, size_t at) {
                return static_cast<double>(f32At(frames()[frame], at + 4 * axis));
            };
            // Two points fix the line, provided the calibrated value differs between them; with
            // equal values the scale would divide by zero.
            const size_t a = 0, b = 1234;
            const double scale =
                (value(b, raw) - value(a, raw)) / (value(b, calibrated) - value(a, calibrated));
            const double bias = value(a, raw) - scale * value(a, calibrated);
            EXPECT_NE(scale, 1.0);
            EXPECT_NE(bias, 0.0);
            for (size_t k = 0; k < frames().size(); k += 97) {
                const double expected = scale * value(k, calibrated) + bias;
                // The tolerance grows with the value: about 0.001 near zero and about 0.5 at 500.
                ASSERT_NEAR(value(k, raw), expected, 1e-3 * (1 + std::fabs(expected)));
            }
        }
    }
}

// A suite name of its own is needed, since GoogleTest does not let TEST and TEST_F share one.
TEST(SensorMotionVariants, SensorsMoveDifferently) {
    SensorFixture one("Sensor_01"), two("Sensor_02");
    one.stream(100, 0x0001);
    two.stream(100, 0x0001);
    one.link.advance(1s);
    two.link.advance(1s);
    // Number, rate and flags are equal in both frames, so a difference can only come from the
    // quaternion. The sensors also share the default address, which leaves the name as the cause.
    EXPECT_NE(one.frames().back(), two.frames().back());
}

}  // namespace
}  // namespace trelvano::ble::sim::test
