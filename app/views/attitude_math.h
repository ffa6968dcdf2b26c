// Conversions between the attitude forms the sensors deliver and the forms the views need.
// Angles are in degrees at every interface. quatToEuler takes the quaternion scalar first
// (w, x, y, z); every other routine takes and gives it scalar last (x, y, z, w). Each routine
// keeps the precision of every step as documented, so its results are reproducible to the bit.
#pragma once

#include <array>

// Result codes of quatToEuler: the negated C library error numbers EINVAL and ERANGE.
constexpr int kAttitudeInvalidArgument = -22;
constexpr int kAttitudeNormTooSmall = -34;

// Quaternion (w, x, y, z) to roll, pitch and yaw in degrees (euler[0..2]). Normalises quat in
// place. Returns 0, kAttitudeInvalidArgument for a null pointer, or kAttitudeNormTooSmall when
// the norm is below 1e-7; on an error nothing is written. Near gimbal lock (|2(xz - wy)| > 0.9999)
// roll is 0 and the whole heading goes into yaw.
int quatToEuler(float* quat, float* euler);

// Euler angles in degrees to the normalised quaternion (x, y, z, w) of R = Rz(z) * Rx(x) * Ry(y).
std::array<float, 4> eulerDegToQuat(float x, float y, float z);

// Row-major 3 x 3 rotation matrix (m00 m01 m02 m10 ... m22) to the normalised quaternion
// (x, y, z, w).
std::array<float, 4> matrixToQuat(const std::array<float, 9>& m);

// Quaternion (x, y, z, w) to its row-major 3 x 3 rotation matrix.
std::array<double, 9> quatToMatrix(double x, double y, double z, double w);

// Quaternion (x, y, z, w) to Euler angles in degrees of R = Rz(ez) * Ry(ey) * Rx(ex). Writes
// nothing when any output pointer is null.
void quatToEulerDeg(float x, float y, float z, float w, float* ex, float* ey, float* ez);
