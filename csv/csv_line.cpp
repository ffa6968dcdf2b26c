#include "csv_line.h"

#include <charconv>
#include <cstring>

template <class Format>
void CsvLine::appendFormatted(Format format) {
    if (!full_ && room() > 0) {
        char* first = text_ + length_;
        const std::to_chars_result result = format(first, first + room() - 1);  // one byte kept for ','
        if (result.ec == std::errc()) {
            commitField(result.ptr);
            return;
        }
    }
    full_ = true;
}

void CsvLine::appendText(std::string_view text) {
    appendFormatted([text](char* first, char* last) {
        if (static_cast<size_t>(last - first) < text.size())
            return std::to_chars_result{last, std::errc::value_too_large};
        std::memcpy(first, text.data(), text.size());
        return std::to_chars_result{first + text.size(), std::errc()};
    });
}

void CsvLine::appendInt(int32_t value) {
    appendFormatted([value](char* first, char* last) { return std::to_chars(first, last, value); });
}

// std::to_chars formats exactly as printf does in the C locale and never looks at the process
// locale (the GUI sets one from the environment, which may use a decimal comma).
void CsvLine::appendFixed(double value, int decimals) {
    appendFormatted([value, decimals](char* first, char* last) {
        return std::to_chars(first, last, value, std::chars_format::fixed, decimals);
    });
}

std::string_view CsvLine::terminated() {
    text_[length_] = '\r';
    return std::string_view(text_, length_ + 1);
}

void CsvLine::clear() {
    length_ = 0;
    full_ = false;
}

void CsvLine::commitField(char* end) {
    *end++ = ',';
    length_ = static_cast<size_t>(end - text_);
}
