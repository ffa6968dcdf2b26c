// One line of a CSV file under construction: fields, each followed by a comma, in a fixed buffer
// of 4096 bytes that also holds the closing carriage return.
//
// A field that does not fit, with its comma, in the bytes left is dropped whole, and so is every
// later field of the same line until the line is cleared. No field is ever cut, the line never
// grows past its buffer, and every field that is written stays in its column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class CsvLine {
public:
    static constexpr size_t kLineBytes = 4096;
    // Room for the fields; the carriage return and a terminator take the last two bytes.
    static constexpr size_t kFieldBytes = kLineBytes - 2;

    void appendText(std::string_view text);
    // "%d".
    void appendInt(int32_t value);
    // "%.<decimals>f" as in the C locale, whatever the process locale is.
    void appendFixed(double value, int decimals);

    // The fields followed by the carriage return.
    std::string_view terminated();
    void clear();

private:
    size_t room() const { return kFieldBytes - length_; }
    // format(first, last) writes a field into [first, last) and returns std::to_chars_result.
    template <class Format>
    void appendFormatted(Format format);
    // Commits the field written in place up to end, adding its comma.
    void commitField(char* end);

    char text_[kLineBytes];
    size_t length_ = 0;
    bool full_ = false;  // a field was dropped: the rest of the line is dropped too
};
