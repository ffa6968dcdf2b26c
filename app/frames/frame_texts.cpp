/*
 * Formats the groups of a decoded frame as display text. The functions keep no state, and numbers
 * go through QString, so the decimal point is a dot in every locale.
 */
#include "frames/frame_texts.h"

#include <cmath>

QString signedValuesText(const float* values, std::size_t count, int decimals) {
    QString text;
    for (std::size_t i = 0; i < count; ++i) {
        // The sign comes from the value before rounding: -0.0004 with 3 decimals gives "-0.000",
        // while a negative zero is not below zero and gets the blank.
        if (i > 0) {
            text += QLatin1Char(' ');
        }
        text += values[i] < 0 ? QLatin1Char('-') : QLatin1Char(' ');
        text += QString::number(std::fabs(static_cast<double>(values[i])), 'f', decimals);
    }
    return text;
}

QString pressureText(float pascal) { return QString::number(static_cast<double>(pascal), 'g', 10); }

QString magStatusText(const MagStatus& status) {
    return QStringLiteral("%1 %2 %3")
        .arg(status.magCaliState)
        .arg(status.magCaliPercent)
        .arg(status.magDisturb);
}

std::optional<QString> magCaliStateName(std::uint8_t state) {
    switch (state) {
        case MAG_CALI_SIX_AXIS:
            return QStringLiteral("6-Axis Mode");
        case MAG_CALI_NINE_AXIS_COMPLETE:
            return QStringLiteral("9-Axis Mode, complete");
        case MAG_CALI_NINE_AXIS_ONGOING:
            return QStringLiteral("9-Axis Mode, ongoing");
        default:
            return std::nullopt;
    }
}
