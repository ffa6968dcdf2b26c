// Names are UTF-8; a field that holds only the first bytes of one cuts it where a character
// begins, so the text in the field stays whole characters.
#pragma once

#include <cstddef>

namespace trelvano {

// The length of the longest prefix of text[0, length) that is at most limit bytes and does not
// end inside a character. A cut backs up over at most 3 continuation bytes (a UTF-8 character has
// at most 4 bytes), so text that is not UTF-8 is cut at the limit.
inline size_t utf8Prefix(const char* text, size_t length, size_t limit) {
    if (length <= limit) return length;
    const auto continues = [&](size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    for (size_t cut = limit; cut + 3 >= limit && cut > 0; --cut) {
        if (!continues(cut)) return cut;
    }
    return limit;
}

}  // namespace trelvano
