// Text into the fixed character fields of the layer's records.
#pragma once

#include <trelvano/utf8_prefix.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace trelvano::ble {

// Copies text into a fixed field, cut at a character boundary to leave room for the terminating
// NUL.
template <size_t N>
void copyField(char (&field)[N], const std::string& text) {
    const size_t length = utf8Prefix(text.data(), text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

}  // namespace trelvano::ble
