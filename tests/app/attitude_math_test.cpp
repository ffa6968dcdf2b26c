/*
 * Checks the conversions between quaternions, Euler angles in degrees and rotation matrices
 * against worked values, round trips and failing input. Two quaternion orders are in play:
 * quatToEuler takes w, x, y, z and normalises the caller's array, while the other conversions work
 * in x, y, z, w. Angles are composed as Rz·Rx·Ry but read back as Rz·Ry·Rx, so the angle round
 * trip is tested only where X or Y is zero. Matrices are row-major. Fixed cases come first; the
 * fixture then feeds seeded random rotations through pairs of functions that have to agree.
 */
#include "views/attitude_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Difference of two angles in degrees, wrapped into [-180, 180).
double angleDifference(double a, double b) { return std::remainder(a - b, 360.0); }

TEST(QuatToEuler, StartUpSelfTestNormalisesInPlace) {
    float quat[4] = {0.0556f, 0.015f, 0.0045f, -0.9984f};
    // The call overwrites quat, so the input is kept to compare each component with its value
    // divided by the norm.
    const float original[4] = {quat[0], quat[1], quat[2], quat[3]};
    const float norm = std::sqrt(0.0556f * 0.0556f + 0.015f * 0.015f + 0.0045f * 0.0045f + 0.9984f * 0.9984f);
    float euler[3] = {};

    EXPECT_EQ(quatToEuler(quat, euler), 0);

    EXPECT_NEAR(euler[0], -0.419, 5e-4);
    EXPECT_NEAR(euler[1], 1.745, 5e-4);
    EXPECT_NEAR(euler[2], -173.631, 5e-4);
    EXPECT_NEAR(norm, 1.00007, 1e-5);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(quat[i], original[i] / norm) << i;
    }
}

// With w = 0.7071068 and y = ±0.7071068 the sine of the pitch, 2wy, is ±1 up to rounding. Roll and
// yaw then turn about the same axis, and roll is fixed at 0.
TEST(QuatToEuler, GimbalLockPutsTheHeadingIntoYaw) {
    struct Case {
        float y;
        float pitch;
    };
    for (const Case c : {Case{0.7071068f, 89.99998f}, Case{-0.7071068f, -89.99998f}}) {
        float quat[4] = {0.7071068f, 0.0f, c.y, 0.0f};
        // Starts at 1 so that the zeros expected below must have been written by the call.
        float euler[3] = {1, 1, 1};
        ASSERT_EQ(quatToEuler(quat, euler), 0);
        EXPECT_EQ(euler[0], 0.0f);
        EXPECT_FLOAT_EQ(euler[1], c.pitch);  // the clamp's 1.570796 rad, not a full 90 degrees
        EXPECT_NEAR(euler[2], 0.0f, 1e-6);
    }
}

TEST(QuatToEuler, ErrorsWriteNothing) {
    float quat[4] = {1, 0, 0, 0};
    // Marker values: a failing call that stored even one angle would change them.
    float euler[3] = {7, 8, 9};
    EXPECT_EQ(quatToEuler(nullptr, euler), kAttitudeInvalidArgument);
    EXPECT_EQ(quatToEuler(quat, nullptr), kAttitudeInvalidArgument);
    EXPECT_EQ(kAttitudeInvalidArgument, -22);

    float zero[4] = {0, 0, 0, 0};
    EXPECT_EQ(quatToEuler(zero, euler), kAttitudeNormTooSmall);
    EXPECT_EQ(kAttitudeNormTooSmall, -34);
    // The zero quaternion must also come back as it was, not divided by its norm into NaN.
    for (float component : zero) {
        EXPECT_EQ(component, 0.0f);
    }
    EXPECT_EQ(euler[0], 7.0f);
    EXPECT_EQ(euler[1], 8.0f);
    EXPECT_EQ(euler[2], 9.0f);
}

TEST(EulerDegToQuat, QuarterTurnsAboutEachAxis) {
    struct Case {
        float x, y, z;
        std::array<float, 4> quat;
    };
    // sin 45° = cos 45°: a turn by 90 degrees has half of its angle in the quaternion.
    const float h = 0.7071068f;
    const Case cases[] = {
        {90, 0, 0, {h, 0, 0, h}},
        {0, 90, 0, {0, h, 0, h}},
        {0, 0, 90, {0, 0, h, h}},
    };
    for (const Case& c : cases) {
        const std::array<float, 4> q = eulerDegToQuat(c.x, c.y, c.z);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(q[i], c.quat[i], 1e-6) << c.x << " " << c.y << " " << c.z << " component " << i;
        }
    }
}

// A half turn has w = 0 and a matrix trace of -1, so w cannot serve as the divisor when the
// quaternion is taken from the matrix. Yaw 180 has the diagonal (-1, -1, 1) and roll 180 has (1,
// -1, -1), which lead to z and x instead.
TEST(EulerDegToQuat, HalfTurnsUseTheDiagonalCases) {
    const std::array<float, 4> yaw = eulerDegToQuat(0, 0, 180);
    EXPECT_NEAR(yaw[0], 0, 1e-7);
    EXPECT_NEAR(yaw[1], 0, 1e-7);
    EXPECT_FLOAT_EQ(yaw[2], 1);
    EXPECT_LT(std::fabs(yaw[3]), 1e-7);

    const std::array<float, 4> roll = eulerDegToQuat(180, 0, 0);
    EXPECT_FLOAT_EQ(roll[0], 1);
    EXPECT_NEAR(roll[1], 0, 1e-7);
    EXPECT_NEAR(roll[2], 0, 1e-7);
    EXPECT_LT(std::fabs(roll[3]), 1e-7);
}

// Three unequal angles tell the orders apart. Rz·Ry·Rx would give the same x and y here, but z =
// 0.3034 and w = 0.8600.
TEST(EulerDegToQuat, ComposesZxyNotZyx) {
    const std::array<float, 4> q = eulerDegToQuat(30, 40, 50);
    EXPECT_NEAR(q[0], 0.0808, 1e-4);
    EXPECT_NEAR(q[1], 0.4022, 1e-4);
    EXPECT_NEAR(q[2], 0.4638, 1e-4);
    EXPECT_NEAR(q[3], 0.7852, 1e-4);

    // Reading back uses the other order, so 30, 40, 50 do not return: the sine of the pitch is
    // 2(wy - xz) = 0.5567, which is 33.83 degrees.
    float ex, ey, ez;
    quatToEulerDeg(q[0], q[1], q[2], q[3], &ex, &ey, &ez);
    EXPECT_NEAR(ex, 37.00, 5e-3);
    EXPECT_NEAR(ey, 33.83, 5e-3);
    EXPECT_NEAR(ez, 72.76, 5e-3);
}

// The expected quaternion is the unit axis with w = 0: (1, 2, 3) / sqrt(14) = (0.2673, 0.5345,
// 0.8018). Its matrix has the diagonal (-0.857, -0.429, 0.286).
TEST(MatrixToQuat, HalfTurnsAboutSkewAxes) {
    // R = 2 n n^T - I turns by 180 degrees about the unit axis n.
    const auto halfTurn = [](double ax, double ay, double az) {
        const double len = std::sqrt(ax * ax + ay * ay + az * az);
        const double n[3] = {ax / len, ay / len, az / len};
        std::array<float, 9> m{};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                m[r * 3 + c] = static_cast<float>(2 * n[r] * n[c] - (r == c ? 1 : 0));
            }
        }
        return m;
    };
    struct Case {
        std::array<float, 9> matrix;
        std::array<float, 4> quat;
    };
    const Case cases[] = {
        {halfTurn(1, 2, 3), {0.2673f, 0.5345f, 0.8018f, 0}},  // largest diagonal entry m22
        {halfTurn(3, 2, 1), {0.8018f, 0.5345f, 0.2673f, 0}},  // largest diagonal entry m00
        {halfTurn(1, 3, 2), {0.2673f, 0.8018f, 0.5345f, 0}},  // largest diagonal entry m11
    };
    for (const Case& c : cases) {
        const std::array<float, 4> q = matrixToQuat(c.matrix);
        for (int i = 0; i < 4; ++i) {
            // Compared without allowing for -q, so the sign of the result is fixed too: the
            // components of these axes come out positive.
            EXPECT_NEAR(q[i], c.quat[i], 1e-4) << i;
        }
    }
}

// The half turn about Z must read as +180; -180 is the same attitude but fails here, since the
// angles are compared without wrapping.
TEST(QuatToEulerDeg, TurnsAboutSingleAxes) {
    struct Case {
        float x, y, z, w;
        float ex, ey, ez;
    };
    const float h = 0.7071068f;
    const Case cases[] = {
        {0, 0, h, h, 0, 0, 90},
        {h, 0, 0, h, 90, 0, 0},
        {0, 0, 1, 0, 0, 0, 180},
        {0, 0, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        float ex, ey, ez;
        quatToEulerDeg(c.x, c.y, c.z, c.w, &ex, &ey, &ez);
        EXPECT_NEAR(ex, c.ex, 1e-4);
        EXPECT_NEAR(ey, c.ey, 1e-4);
        EXPECT_NEAR(ez, c.ez, 1e-4);
    }
}

// The identity would give 0 for all three angles, so a write to either valid pointer before the
// null check would show.
TEST(QuatToEulerDeg, NullOutputWritesNothing) {
    float ex = 1, ey = 2, ez = 3;
    quatToEulerDeg(0, 0, 0, 1, nullptr, &ey, &ez);
    quatToEulerDeg(0, 0, 0, 1, &ex, nullptr, &ez);
    quatToEulerDeg(0, 0, 0, 1, &ex, &ey, nullptr);
    EXPECT_EQ(ex, 1);
    EXPECT_EQ(ey, 2);
    EXPECT_EQ(ez, 3);
}

// Unlike quatToEuler, which returns kAttitudeNormTooSmall, this conversion signals a zero
// quaternion only through its outputs.
TEST(QuatToEulerDeg, ZeroQuaternionGivesNotANumber) {
    float ex, ey, ez;
    quatToEulerDeg(0, 0, 0, 0, &ex, &ey, &ez);
    EXPECT_TRUE(std::isnan(ex));
    EXPECT_TRUE(std::isnan(ey));
    EXPECT_TRUE(std::isnan(ez));
}

TEST(QuatToEulerDeg, PitchAtNinetyDegreesStaysANumber) {
    // Rounding makes m20 of this unit quaternion -1.00000002; its pitch is still 90 degrees.
    const float y = 0.706985176f, w = 0.707228422f;
    // Entry 6 is m20, whose negative is the sine of the pitch. The assertion makes sure the input
    // really leaves the range of asin, which would return NaN; without it the test could pass
    // without reaching the case.
    ASSERT_LT(quatToMatrix(0, y, 0, w)[6], -1.0);
    float ex, ey, ez;
    quatToEulerDeg(0, y, 0, w, &ex, &ey, &ez);
    EXPECT_FALSE(std::isnan(ey));
    // Near 90 degrees the arcsine is steep: a sine that is 1e-6 short already moves the angle by
    // 0.08 degrees.
    EXPECT_NEAR(ey, 90.0f, 0.1f);
}

TEST(QuatToMatrix, NormalisesAndMatchesTheRotation) {
    // Half the quaternion of a quarter turn about Z still gives the quarter turn.
    const std::array<double, 9> m = quatToMatrix(0, 0, 0.35355339, 0.35355339);
    const double expected[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(m[i], expected[i], 1e-6) << i;
    }
}

class RandomAttitudes : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each starts from this seed whatever ran
    // before it.
    std::mt19937 random{20261109};
    float uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); }
    // Normally distributed components, once scaled to length 1, favour no direction. Very short
    // draws are repeated, as dividing by a tiny norm would magnify rounding.
    std::array<float, 4> unitQuaternion() {  // x, y, z, w
        std::normal_distribution<float> normal;
        std::array<float, 4> q;
        float norm = 0;
        do {
            for (float& c : q) {
                c = normal(random);
            }
            norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        } while (norm < 1e-3f);
        for (float& c : q) {
            c /= norm;
        }
        return q;
    }
    static constexpr int kCount = 300;
};

// Rz·Rx·Ry and Rz·Ry·Rx are the same product when X or Y is the identity, so only then must the
// angles return. Y stops at 89 degrees to stay clear of gimbal lock.
TEST_F(RandomAttitudes, EulerRoundTripHoldsWhenXOrYIsZero) {
    for (int i = 0; i < kCount; ++i) {
        // x = 0 with y inside (-90, 90), or y = 0 with any x.
        const bool xZero = i % 2 == 0;
        const float x = xZero ? 0 : uniform(-179, 179);
        const float y = xZero ? uniform(-89, 89) : 0;
        const float z = uniform(-179, 179);
        const std::array<float, 4> q = eulerDegToQuat(x, y, z);
        float ex, ey, ez;
        quatToEulerDeg(q[0], q[1], q[2], q[3], &ex, &ey, &ez);
        EXPECT_NEAR(angleDifference(ex, x), 0, 2e-3) << x << " " << y << " " << z;
        EXPECT_NEAR(angleDifference(ey, y), 0, 2e-3) << x << " " << y << " " << z;
        EXPECT_NEAR(angleDifference(ez, z), 0, 2e-3) << x << " " << y << " " << z;
    }
}

TEST_F(RandomAttitudes, MatrixRoundTripGivesTheSameRotation) {
    for (int i = 0; i < kCount; ++i) {
        const std::array<float, 4> q = unitQuaternion();
        const std::array<double, 9> m = quatToMatrix(q[0], q[1], q[2], q[3]);
        std::array<float, 9> mf;
        for (int k = 0; k < 9; ++k) {
            mf[k] = static_cast<float>(m[k]);
        }
        const std::array<float, 4> back = matrixToQuat(mf);
        // q and -q are the same rotation.
        const float dot = q[0] * back[0] + q[1] * back[1] + q[2] * back[2] + q[3] * back[3];
        // The dot product is the cosine of half the turn between the two, so 1e-5 allows about 0.5
        // degrees.
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5) << i;
    }
}

TEST_F(RandomAttitudes, BothQuaternionOrdersGiveTheSameAngles) {
    int compared = 0;
    while (compared < kCount) {
        const std::array<float, 4> q = unitQuaternion();
        // This is the sine of the pitch with its sign reversed; 0.99 leaves out pitches beyond
        // about 82 degrees. Skipped draws are not counted, so kCount comparisons are still made.
        if (std::fabs(2 * (q[0] * q[2] - q[3] * q[1])) > 0.99f) {
            continue;  // near gimbal lock the two split the heading differently
        }
        // Moves w to the front, the order quatToEuler expects.
        float wxyz[4] = {q[3], q[0], q[1], q[2]};
        float euler[3];
        ASSERT_EQ(quatToEuler(wxyz, euler), 0);
        float ex, ey, ez;
        quatToEulerDeg(q[0], q[1], q[2], q[3], &ex, &ey, &ez);
        // Wrapped, since 179.999 and -179.999 are 0.002 degrees apart, not 359.998.
        EXPECT_NEAR(angleDifference(euler[0], ex), 0, 5e-3);
        EXPECT_NEAR(angleDifference(euler[1], ey), 0, 5e-3);
        EXPECT_NEAR(angleDifference(euler[2], ez), 0, 5e-3);
        ++compared;
    }
}

}  // namespace
