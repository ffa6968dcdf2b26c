// The texts in which the data panels show the groups of a decoded frame.
#pragma once

#include <QString>
#include <cstddef>
#include <optional>

#include "support/sensor_protocol.h"

// Each value as "-" when it is below zero, else a blank, then its absolute value with the given
// decimals; values separated by one blank. {-1.5, 0.25} with 3 decimals: "-1.500  0.250".
QString signedValuesText(const float* values, std::size_t count, int decimals);
// Decimals of the quaternion and of the three-axis groups.
constexpr int kQuatDecimals = 4;
constexpr int kVectorDecimals = 3;

// Pressure in general notation with 10 significant digits, trailing zeros dropped.
QString pressureText(float pascal);

// The three values of the magstatus group in decimal, separated by blanks.
QString magStatusText(const MagStatus& status);
// The name of a calibration state; nothing for a state the sensor protocol does not name.
std::optional<QString> magCaliStateName(std::uint8_t state);
