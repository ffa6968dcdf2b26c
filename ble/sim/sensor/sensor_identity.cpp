/*
 * Derives fixed traits from the name and address alone, so a sensor gets the same ones in each
 * run.
 */
#include "sensor_identity.h"

#include <cctype>

namespace trelvano::ble::sim {

SensorIdentity identityOf(const std::string& name) {
    static const std::string kPrefix = "Sensor_";
    SensorIdentity identity;
    // Exactly two digits must follow the prefix: "Sensor_3" keeps number 0.
    if (name.size() == kPrefix.size() + 2 && name.compare(0, kPrefix.size(), kPrefix) == 0 &&
        std::isdigit(static_cast<unsigned char>(name[7])) &&
        std::isdigit(static_cast<unsigned char>(name[8]))) {
        identity.number = (name[7] - '0') * 10 + (name[8] - '0');
    }
    switch (identity.number) {
        case 1:
            identity.bodyPart = 0x0B;
            break;
        case 2:
            identity.bodyPart = 0x13;
            break;
        case 3:
            identity.bodyPart = 0x14;
            break;
        default:
            break;
    }
    // Gives 100, 93, 86 or 79 percent; number 3 starts at 79 and number 4 at 100 again.
    identity.batteryAtStart = static_cast<uint8_t>(100 - 7 * (identity.number % 4));
    return identity;
}

uint32_t serialNumberOf(const std::string& address) {
    constexpr uint32_t kBatch = 0x14030000;
    uint32_t low = 0;
    for (const char c : address) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (!std::isxdigit(u)) continue;
        const uint32_t digit = std::isdigit(u) ? u - '0' : std::tolower(u) - 'a' + 10;
        // The mask drops older digits, so the last four remain in either letter case; "A1" alone
        // gives 0x140300A1.
        low = (low << 4 | digit) & 0xFFFF;
    }
    return kBatch | low;
}

}  // namespace trelvano::ble::sim
