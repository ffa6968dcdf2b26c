/*
 * Splits recorded notification lines into frames and works out the field texts and CSV text a test
 * should find for them. framesIn cuts the lines at the lengths the content flags give; fieldText
 * and csvRowWithoutTime then locate each group through groupOffset and format its bytes. A group's
 * bit number indexes kSizes, kGroups and the CSV columns alike, so these tables must keep the same
 * order. Nothing is remembered between calls.
 */
#include "frame_expectations.h"

#include <cmath>
#include <cstring>

#include "device_tab_support.h"

namespace trelvano::app::test {

namespace {

// Payload bytes of each group by flag bit: four floats for bit 0, three for bits 1 to 8. With all
// 13 groups a frame takes 7 + 122 = 129 bytes.
constexpr std::size_t kSizes[13] = {16, 12, 12, 12, 12, 12, 12, 12, 12, 4, 1, 1, 4};

// Reads zero past the end, so a frame cut short still yields values without an access outside the
// vector.
std::uint8_t byteAt(const Frame& frame, std::size_t at) { return at < frame.size() ? frame[at] : 0; }

std::string format(const char* printfFormat, double value) {
    // The longest text, the largest negative float as "%.10f,", takes 1 + 39 + 1 + 10 + 1 = 52
    // characters, so snprintf cuts nothing off.
    char text[64];
    std::snprintf(text, sizeof text, printfFormat, value);
    return text;
}

}  // namespace

const char* const kGroups[13] = {"quat",    "euler",  "accel", "gyro", "mag",     "laccel",   "accelraw",
                                 "gyroraw", "magraw", "baro",  "temp", "battery", "magstatus"};

QString fieldName(int bit) {
    return bit == 12 ? QStringLiteral("LE_magStatus") : QStringLiteral("LE_") + QLatin1String(kGroups[bit]);
}

std::uint32_t numberOf(const Frame& frame) {
    return byteAt(frame, 1) | byteAt(frame, 2) << 8 | byteAt(frame, 3) << 16;
}

std::uint16_t contentOf(const Frame& frame) {
    return static_cast<std::uint16_t>(byteAt(frame, 5) | byteAt(frame, 6) << 8);
}

std::vector<Frame> framesIn(const QStringList& lines, std::uint8_t code) {
    std::vector<Frame> frames;
    for (const QString& line : lines) {
        const std::vector<std::uint8_t> bytes = bytesOf(line);
        std::size_t at = 0;
        while (at < bytes.size() && bytes[at] == code) {
            std::size_t length = 7;
            // A line that ends before both flag bytes counts as flags 0, a length of 7. A frame
            // longer than the rest of the line is kept with the bytes there are, and the step by
            // its full length then ends the loop.
            const std::uint16_t flags = at + 6 < bytes.size() ? (bytes[at + 5] | bytes[at + 6] << 8) : 0;
            for (int bit = 0; bit < 13; ++bit) length += (flags >> bit) & 1u ? kSizes[bit] : 0;
            frames.emplace_back(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + length));
            at += length;
        }
    }
    return frames;
}

// Adds up the present groups below bit: with content 0x1FFF, bit 4 starts at 7 + 16 + 3 * 12 = 59.
long groupOffset(const Frame& frame, int bit) {
    const std::uint16_t flags = contentOf(frame);
    if (!((flags >> bit) & 1u)) return -1;
    std::size_t at = 7;
    for (int b = 0; b < bit; ++b) at += (flags >> b) & 1u ? kSizes[b] : 0;
    return static_cast<long>(at);
}

float floatAt(const Frame& frame, std::size_t at) {
    // The top byte is widened to unsigned first, since shifting an int of 128 or more by 24 would
    // reach its sign bit.
    const std::uint32_t bits = byteAt(frame, at) | byteAt(frame, at + 1) << 8 | byteAt(frame, at + 2) << 16 |
                               static_cast<std::uint32_t>(byteAt(frame, at + 3)) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString fieldText(const Frame& frame, int bit) {
    const long at = groupOffset(frame, bit);
    if (at < 0) return QStringLiteral("Not Support");
    const auto offset = static_cast<std::size_t>(at);
    if (bit <= 8) {
        const int count = bit == 0 ? 4 : 3;
        QStringList values;
        for (int i = 0; i < count; ++i) {
            const float v = floatAt(frame, offset + 4 * i);
            // The sign is chosen before rounding: -0.0001 with three decimals gives "-0.000", and
            // a value that is not negative gets a space in its place.
            values << QString::asprintf("%c%.*f", v < 0 ? '-' : ' ', bit == 0 ? 4 : 3, std::fabs(v));
        }
        return values.join(QLatin1Char(' '));
    }
    if (bit == 9) return QString::asprintf("%.10g", floatAt(frame, offset));
    if (bit == 10 || bit == 11) return QString::number(byteAt(frame, offset));
    return QStringLiteral("%1 %2 %3")
        .arg(byteAt(frame, offset))
        .arg(byteAt(frame, offset + 1))
        .arg(byteAt(frame, offset + 2) | byteAt(frame, offset + 3) << 8);
}

// Bit 12 has no column here and no value in csvRowWithoutTime, which keeps header and row aligned.
std::string csvHeader(std::uint16_t content) {
    static const char* const kColumns[12] = {
        "Quaternion-W,Quaternion-X,Quaternion-Y,Quaternion-Z,",
        "Euler Angle(Degree)-X,Euler Angle(Degree)-Y,Euler Angle(Degree)-Z,",
        "Accel(g)-X,Accel(g)-Y,Accel(g)-Z,",
        "Gyroscope(Degree/s)-X,Gyroscope(Degree/s)-Y,Gyroscope(Degree/s)-Z,",
        "Magnetometer(mGauss)-X,Magnetometer(mGauss)-Y,Magnetometer(mGauss)-Z,",
        "LinearAccel(g)-X,LinearAccel(g)-Y,LinearAccel(g)-Z,",
        "AccelRaw(g)-X,AccelRaw(g)-Y,AccelRaw(g)-Z,",
        "Gyroscope(Degree/s)-X,Gyroscope(Degree/s)-Y,Gyroscope(Degree/s)-Z,",
        "Magnetometer(mGauss)-X,Magnetometer(mGauss)-Y,Magnetometer(mGauss)-Z,",
        "Baro(Pa),",
        "Temprature(Degree),",
        "Battery Percent,",
    };
    std::string header = "Time,Frame Number,";
    for (int bit = 0; bit < 12; ++bit) {
        if ((content >> bit) & 1u) header += kColumns[bit];
    }
    return header;
}

std::string csvRowWithoutTime(const Frame& frame) {
    std::string row = std::to_string(numberOf(frame)) + ",";
    for (int bit = 0; bit < 12; ++bit) {
        const long at = groupOffset(frame, bit);
        if (at < 0) continue;
        const auto offset = static_cast<std::size_t>(at);
        if (bit <= 8) {
            for (int i = 0; i < (bit == 0 ? 4 : 3); ++i)
                row += format("%.6f,", floatAt(frame, offset + 4 * i));
        } else if (bit == 9) {
            row += format("%.10f,", floatAt(frame, offset));
        } else {
            row += std::to_string(byteAt(frame, offset)) + ",";
        }
    }
    return row;
}

}  // namespace trelvano::app::test
