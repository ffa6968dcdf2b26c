// Pointers in diagnostic lines are printed the way the sensors' Windows tools print them: 16
// upper-case hex digits and no "0x" (so "0x%s" reads 0x000055D0C0FFEE10), the same on every
// platform, so logs and scripts that read them stay comparable.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

namespace trelvano {

inline std::string pointerText(const void* pointer) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIXPTR, reinterpret_cast<uintptr_t>(pointer));
    return text;
}

}  // namespace trelvano
