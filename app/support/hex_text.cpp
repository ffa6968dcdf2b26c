/*
 * Converts between bytes and blank-separated hex text, and reads a line's leading code. Nothing is
 * kept between calls.
 */
#include "support/hex_text.h"

#include <QStringRef>

void appendHexBytes(QString& text, const std::uint8_t* data, std::size_t length, HexCase letterCase) {
    const char* digits = letterCase == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Two digits and a blank make three characters per byte.
    text.reserve(text.size() + static_cast<int>(length * 3));
    for (std::size_t i = 0; i < length; ++i) {
        text.append(QLatin1Char(digits[data[i] >> 4]));
        text.append(QLatin1Char(digits[data[i] & 0x0F]));
        text.append(QLatin1Char(' '));
    }
}

QString hexText(const std::uint8_t* data, std::size_t length, HexCase letterCase) {
    QString text;
    appendHexBytes(text, data, length, letterCase);
    return text;
}

void hexStringToBytes(const QString& text, std::uint8_t* out, unsigned capacity, unsigned* count) {
    // With no buffer the loop never runs and the count is 0.
    if (out == nullptr) {
        capacity = 0;
    }
    const QString trimmed = text.trimmed();
    unsigned stored = 0;
    int start = 0;
    while (stored < capacity) {
        const int blank = trimmed.indexOf(QLatin1Char(' '), start);
        const QStringRef token = trimmed.midRef(start, blank < 0 ? -1 : blank - start);
        if (!token.isEmpty()) {
            bool ok = false;
            const int value = token.toInt(&ok, 16);
            // "1ff" reads as 511 and stores 0xFF; "zz" stores 0.
            out[stored] = ok ? static_cast<std::uint8_t>(value & 0xFF) : 0;
        }
        // Empty tokens count too: "2f  01", with two blanks, gives a count of 3 and leaves out[1]
        // untouched.
        ++stored;
        if (blank < 0) {
            break;
        }
        start = blank + 1;
    }
    if (count != nullptr) {
        *count = stored;
    }
}

int hexLineCode(const QString& line) {
    if (line.size() < 2) {
        return 0;
    }
    bool ok = false;
    // "2f 01 " gives 47. A result of 0 can also mean a real code 00.
    const int code = line.leftRef(2).toInt(&ok, 16);
    return ok ? code : 0;
}
