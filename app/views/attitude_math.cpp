/*
 * Converts attitudes between quaternions, rotation matrices and Euler angles, without shared
 * state. quatToEuler works on the quaternion's components directly, while eulerDegToQuat and
 * quatToEulerDeg go through a matrix, using matrixToQuat and quatToMatrix. Both routines that give
 * Euler angles use the order Rz * Ry * Rx, but eulerDegToQuat composes Rz * Rx * Ry, so in general
 * its input does not come back from quatToEulerDeg.
 */
#include "views/attitude_math.h"

#include <algorithm>
#include <cmath>

int quatToEuler(float* quat, float* euler) {
    if (quat == nullptr || euler == nullptr) {
        return kAttitudeInvalidArgument;
    }
    const float norm =
        std::sqrt(quat[0] * quat[0] + quat[1] * quat[1] + quat[2] * quat[2] + quat[3] * quat[3]);
    if (norm < 1e-7f) {
        return kAttitudeNormTooSmall;
    }
    // The caller's array changes here; the formulas below hold only for a unit quaternion.
    for (int i = 0; i < 4; ++i) {
        quat[i] /= norm;
    }
    // Products and sums in double, each term then narrowed to float.
    const double q0 = quat[0], q1 = quat[1], q2 = quat[2], q3 = quat[3];
    // This is entry m20 of the rotation matrix, which equals -sin(pitch), so s is the sine of the
    // pitch.
    const float o = static_cast<float>(2.0 * (q1 * q3 - q0 * q2));
    const float s = -o;
    float pitch;
    // Rounding can carry s slightly past 1, where asin would give NaN.
    if (s >= 1.0f) {
        pitch = 1.570796f;
    } else if (s <= -1.0f) {
        pitch = -1.570796f;
    } else {
        pitch = std::asin(s);
    }
    float roll;
    float yaw;
    // 0.9999 is reached at a pitch of about 89.2 degrees. Beyond it roll and yaw turn about nearly
    // the same axis, and both arguments of the usual atan2 calls approach zero.
    if (std::fabs(o) > 0.9999f) {
        roll = 0.0f;
        // With roll taken as 0, matrix entry m01 is -sin(yaw) and m11 is cos(yaw), each scaled by
        // nothing else, so they still give the heading.
        yaw = std::atan2(static_cast<float>(2.0 * (q0 * q3 - q1 * q2)),
                         static_cast<float>(1.0 - 2.0 * (q1 * q1 + q3 * q3)));
    } else {
        roll = std::atan2(static_cast<float>(2.0 * (q0 * q1 + q2 * q3)),
                          static_cast<float>(1.0 - 2.0 * (q1 * q1 + q2 * q2)));
        yaw = std::atan2(static_cast<float>(2.0 * (q0 * q3 + q1 * q2)),
                         static_cast<float>(1.0 - 2.0 * (q2 * q2 + q3 * q3)));
    }
    const auto toDegrees = [](float radians) { return static_cast<float>(radians * 180.0 / 3.1415926); };
    euler[0] = toDegrees(roll);
    euler[1] = toDegrees(pitch);
    euler[2] = toDegrees(yaw);
    return 0;
}

// The angles go through the matrix written out row by row. For z = 90 alone it is (0 -1 0, 1 0 0,
// 0 0 1), which matrixToQuat turns into about (0, 0, 0.7071, 0.7071).
std::array<float, 4> eulerDegToQuat(float x, float y, float z) {
    const auto toRadians = [](float degrees) {
        return static_cast<float>(static_cast<double>(degrees / 180.0f) * 3.141592653589793);
    };
    const float rx = toRadians(x), ry = toRadians(y), rz = toRadians(z);
    const float sx = std::sin(rx), cx = std::cos(rx);
    const float sy = std::sin(ry), cy = std::cos(ry);
    const float sz = std::sin(rz), cz = std::cos(rz);
    // clang-format off
    const std::array<float, 9> m = {
        cz * cy - sz * sx * sy, -cx * sz, cy * sx * sz + cz * sy,
        cz * sx * sy + sz * cy, cz * cx,  sz * sy - cz * cy * sx,
        -cx * sy,               sx,       cx * cy,
    };
    // clang-format on
    return matrixToQuat(m);
}

std::array<float, 4> matrixToQuat(const std::array<float, 9>& m) {
    const float m00 = m[0], m01 = m[1], m02 = m[2];
    const float m10 = m[3], m11 = m[4], m12 = m[5];
    const float m20 = m[6], m21 = m[7], m22 = m[8];
    float x, y, z, w;
    // For a rotation matrix t is 4w², so s in the first branch is 1/(4w). Near a half turn w
    // vanishes and that division would blow up; the other branches then start from the largest
    // diagonal entry, whose component is well away from zero.
    const float t = m00 + 1.0f + m11 + m22;
    if (t > 1e-8f) {
        const float s = 0.5f / std::sqrt(t);
        x = (m21 - m12) * s;
        y = (m02 - m20) * s;
        z = (m10 - m01) * s;
        w = 0.25f / s;
    } else if (m00 > m11 && m00 > m22) {
        // Here s is 4x. A half turn about x has the diagonal 1, -1, -1, so t is 0, s is 4 and the
        // result is (1, 0, 0, 0).
        const float s = 2.0f * std::sqrt(1.0f + m00 - m11 - m22);
        x = 0.25f * s;
        y = (m01 + m10) / s;
        z = (m02 + m20) / s;
        w = (m21 - m12) / s;
    } else if (m11 > m22) {
        const float s = 2.0f * std::sqrt(1.0f + m11 - m00 - m22);
        x = (m01 + m10) / s;
        y = 0.25f * s;
        z = (m12 + m21) / s;
        w = (m02 - m20) / s;
    } else {
        const float s = 2.0f * std::sqrt(1.0f + m22 - m00 - m11);
        x = (m02 + m20) / s;
        y = (m12 + m21) / s;
        z = 0.25f * s;
        w = (m10 - m01) / s;
    }
    // Takes out the rounding error of the single-precision steps, so the result has unit length to
    // float precision.
    const float norm = std::sqrt(x * x + y * y + z * z + w * w);
    return {x / norm, y / norm, z / norm, w / norm};
}

std::array<double, 9> quatToMatrix(double x, double y, double z, double w) {
    const double norm2 = x * x + y * y + z * z + w * w;
    if (norm2 != 1.0) {
        const double norm = std::sqrt(norm2);
        x /= norm;
        y /= norm;
        z /= norm;
        w /= norm;
    }
    // The entries are built from the single-precision components.
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float fz = static_cast<float>(z), fw = static_cast<float>(w);
    const float sum = fx * fx + fy * fy + fz * fz + fw * fw;
    // Narrowing to float leaves the squared length slightly off 1; dividing 2 by the actual sum
    // makes up for that in every entry.
    const double k = sum == 0.0f ? 0.0 : 2.0 / sum;
    const double dx = fx, dy = fy, dz = fz, dw = fw;
    return {
        1.0 - (dy * dy + dz * dz) * k, (dx * dy - dz * dw) * k,       (dx * dz + dy * dw) * k,
        (dx * dy + dz * dw) * k,       1.0 - (dx * dx + dz * dz) * k, (dy * dz - dx * dw) * k,
        (dx * dz - dy * dw) * k,       (dy * dz + dx * dw) * k,       1.0 - (dx * dx + dy * dy) * k,
    };
}

void quatToEulerDeg(float x, float y, float z, float w, float* ex, float* ey, float* ez) {
    if (ex == nullptr || ey == nullptr || ez == nullptr) {
        return;
    }
    std::array<double, 9> m = quatToMatrix(x, y, z, w);
    // Clears rounding noise that would decide an angle's sign: with m[0] = -1, an m[3] of -1e-9
    // would give a yaw of -180 degrees, while 0 gives +180.
    for (double& entry : m) {
        if (std::fabs(entry) < 1e-8) {
            entry = 0.0;
        }
    }
    // Rounding can push |m20| of a unit quaternion a hair past 1; clamp so that pitch stays
    // +-90 degrees there instead of becoming NaN (a NaN entry stays NaN).
    const double sinPitch = std::clamp(-m[6], -1.0, 1.0);
    // The angle is narrowed to float before scaling, so the conversion runs in single precision;
    // moving the cast would change the last bits.
    const auto toDegrees = [](double radians) { return static_cast<float>(radians) * 180.0f / 3.1415927f; };
    *ex = toDegrees(std::atan2(m[7], m[8]));
    *ey = toDegrees(std::asin(sinPitch));
    *ez = toDegrees(std::atan2(m[3], m[0]));
}
