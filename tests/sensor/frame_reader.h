// Reads frame fields at fixed byte offsets, little-endian, independently of the firmware's
// encoder.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace trelvano::ble::sim::test {

inline uint32_t u16At(const std::vector<uint8_t>& b, size_t at) { return b.at(at) | b.at(at + 1) << 8; }
inline uint32_t u24At(const std::vector<uint8_t>& b, size_t at) { return u16At(b, at) | b.at(at + 2) << 16; }
inline uint32_t u32At(const std::vector<uint8_t>& b, size_t at) {
    return u24At(b, at) | static_cast<uint32_t>(b.at(at + 3)) << 24;
}
inline float f32At(const std::vector<uint8_t>& b, size_t at) {
    const uint32_t bits = u32At(b, at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
template <size_t N>
std::array<double, N> floatsAt(const std::vector<uint8_t>& b, size_t at) {
    std::array<double, N> out{};
    for (size_t i = 0; i < N; ++i) out[i] = f32At(b, at + 4 * i);
    return out;
}

inline uint32_t frameNumber(const std::vector<uint8_t>& frame) { return u24At(frame, 1); }

// Offsets of the groups in a frame that carries all thirteen.
namespace full {
constexpr size_t kQuat = 7, kEuler = 23, kAccel = 35, kGyro = 47, kMag = 59, kLinearAccel = 71,
                 kAccelRaw = 83, kGyroRaw = 95, kMagRaw = 107, kBaro = 119, kTemp = 123, kBattery = 124,
                 kMagStatus = 125;
}

}  // namespace trelvano::ble::sim::test
