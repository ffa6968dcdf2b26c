// The reply of the kernel's Read Controller Information: address, core version, LE support.
#include "bluez/controller_info.h"

#include <gtest/gtest.h>

#include <vector>

namespace trelvano::ble::bluez {
namespace {

// Address (little-endian), version, manufacturer, supported settings, current settings, class,
// then the names.
std::vector<uint8_t> reply(uint8_t version, uint32_t supported) {
    std::vector<uint8_t> bytes{0x01, 0x5A, 0x21, 0x0E, 0x7F, 0xC4, version, 0x02, 0x00};
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(supported >> (8 * i)));
    bytes.resize(280, 0);
    return bytes;
}

TEST(ControllerInfo, ReplyGivesAddressVersionAndLowEnergy) {
    struct Case {
        uint8_t version;
        uint32_t supported;
        bool lowEnergy;
    };
    for (const Case& c :
         {Case{9, 0x0000FEFF, true}, Case{11, 0x00000200, true}, Case{6, 0x0000FDFF, false}}) {
        const auto bytes = reply(c.version, c.supported);
        const auto info = parseControllerInfo(bytes.data(), bytes.size());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->address, "C4:7F:0E:21:5A:01");
        EXPECT_EQ(info->version, c.version);
        EXPECT_EQ(info->lowEnergy, c.lowEnergy) << std::hex << c.supported;
    }
    const auto bytes = reply(9, 0x200);
    EXPECT_FALSE(parseControllerInfo(bytes.data(), 12));
    EXPECT_FALSE(parseControllerInfo(nullptr, 280));
}

}  // namespace
}  // namespace trelvano::ble::bluez
