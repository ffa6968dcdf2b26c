// The 128-bit text of a 16-bit UUID as BlueZ shows it: the sensor's own UUIDs have its 128-bit
// base, the rest are Bluetooth SIG UUIDs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace trelvano::ble::test {

inline std::string uuidText(uint16_t uuid) {
    char text[40];
    std::snprintf(
        text, sizeof text,
        uuid < 0x1000 ? "8653%04x-43e6-47b7-9cb0-5fc21d4ae340" : "0000%04x-0000-1000-8000-00805f9b34fb",
        uuid);
    return text;
}

}  // namespace trelvano::ble::test
