// Numbers beyond a double in JSON text. JSON puts no bound on a number, but RapidJSON refuses a
// whole document over one it cannot hold ("Number too big to be stored in double"), with or
// without kParseNumbersAsStringsFlag or kParseFullPrecisionFlag. Overwriting each such number
// with a stand-in first lets the document parse, with every other value as it was.
#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <cstring>

namespace trelvano {

namespace detail {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the JSON number at text by the grammar -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?,
// or 0 when text does not hold one there.
inline std::size_t jsonNumberLength(const char* text) {
    const char* p = text;
    if (*p == '-') ++p;
    if (*p == '0') {
        ++p;
    } else if (isDigit(*p)) {
        while (isDigit(*p)) ++p;
    } else {
        return 0;
    }
    if (*p == '.') {
        if (!isDigit(p[1])) return 0;
        p += 2;
        while (isDigit(*p)) ++p;
    }
    if (*p == 'e' || *p == 'E') {
        const char* exponent = p + 1;
        if (*exponent == '+' || *exponent == '-') ++exponent;
        if (!isDigit(*exponent)) return 0;
        p = exponent;
        while (isDigit(*p)) ++p;
    }
    return static_cast<std::size_t>(p - text);
}

// Whether RapidJSON refuses the number of length bytes at text as beyond a double.
inline bool beyondADouble(const char* text, std::size_t length) {
    rapidjson::Document number;
    number.Parse(text, length);
    return number.GetParseError() == rapidjson::kParseErrorNumberTooBig;
}

}  // namespace detail

// Overwrites in place every number of the NUL-terminated text, outside strings, that RapidJSON
// cannot hold with 0.0 followed by blanks to its length. The stand-in is a number that is no
// integer, as the number it replaces is no 32-bit integer either. Offsets in the text stay as
// they were, and text that is not JSON stays not JSON: what follows a number is left alone.
inline void standInForHugeNumbers(char* text) {
    static constexpr char kStandIn[] = "0.0";
    // The shortest numbers beyond a double, as 1e309; anything shorter fits one.
    static constexpr std::size_t kShortestHuge = 5;
    char* p = text;
    while (*p != '\0') {
        if (*p == '"') {  // a string: to its closing quote, past escaped characters
            ++p;
            while (*p != '\0' && *p != '"') p += (*p == '\\' && p[1] != '\0') ? 2 : 1;
            if (*p == '"') ++p;
        } else if (*p == '-' || detail::isDigit(*p)) {
            const std::size_t length = detail::jsonNumberLength(p);
            if (length == 0) {
                ++p;
                continue;
            }
            if (length >= kShortestHuge && detail::beyondADouble(p, length)) {
                std::memset(p, ' ', length);
                std::memcpy(p, kStandIn, sizeof kStandIn - 1);
            }
            p += length;
        } else {
            ++p;
        }
    }
}

}  // namespace trelvano
