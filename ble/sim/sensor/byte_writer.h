// Appends little-endian fields to a byte buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace trelvano::ble::sim {

// Keeps a reference to the caller's vector, which must outlive the writer. Existing contents stay
// in front of what is appended.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}

    void u8(uint8_t value) { out_.push_back(value); }
    void u16(uint16_t value) { little(value, 2); }
    void u24(uint32_t value) { little(value, 3); }
    void u32(uint32_t value) { little(value, 4); }
    // Copies the bit pattern without converting the value: 1.0f is 0x3F800000 and goes out as 00
    // 00 80 3F.
    void f32(float value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        u32(bits);
    }
    void bytes(const uint8_t* data, size_t length) { out_.insert(out_.end(), data, data + length); }

private:
    // Bits above count bytes are dropped, so u24(0x01234567) writes 67 45 23.
    void little(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) out_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }

    std::vector<uint8_t>& out_;
};

}  // namespace trelvano::ble::sim
