/*
 * Checks the conversion between byte buffers and hex text in both directions. Writing gives two
 * digits and a blank per byte, either appended to a line or returned as a new string; reading
 * takes blank-separated tokens into a buffer of limited capacity and reports how many it took. The
 * round trips feed the writer's output to the reader, so a fault in either can fail them.
 */
#include "support/hex_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AppendHexBytes, LowerCaseWithABlankAfterEveryByte) {
    QString line;
    const std::uint8_t first[] = {0x2F, 0x01, 0xAB};
    appendHexBytes(line, first, sizeof first);
    EXPECT_EQ(line, QStringLiteral("2f 01 ab "));

    // Appending goes on at the end.
    const std::uint8_t second[] = {0x00, 0xFF};
    appendHexBytes(line, second, sizeof second);
    EXPECT_EQ(line, QStringLiteral("2f 01 ab 00 ff "));

    // A null pointer is accepted with a length of zero and leaves the line as it was.
    appendHexBytes(line, nullptr, 0);
    EXPECT_EQ(line, QStringLiteral("2f 01 ab 00 ff "));
}

TEST(HexText, UpperCaseForCommandFields) {
    const std::uint8_t command[] = {0x03, 0x04, 0xB8, 0x0B};
    EXPECT_EQ(hexText(command, sizeof command, HexCase::Upper), QStringLiteral("03 04 B8 0B "));
    EXPECT_EQ(hexText(command, sizeof command), QStringLiteral("03 04 b8 0b "));
    EXPECT_EQ(hexText(nullptr, 0, HexCase::Upper), QString());
}

TEST(AppendHexBytes, EveryByteValueReadsBack) {
    std::vector<std::uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    QString line;
    appendHexBytes(line, bytes.data(), bytes.size());
    std::vector<std::uint8_t> back(256, 0);
    unsigned count = 0;
    hexStringToBytes(line, back.data(), 256, &count);
    // The line ends in a blank, which must not count as a further token: 256, not 257.
    EXPECT_EQ(count, 256u);
    EXPECT_EQ(back, bytes);
}

// From here on this name hides, within the namespace, the HexCase whose Upper is used above, so
// tests that need the enumerator have to stand before it.
struct HexCase {
    const char* name;
    const char* text;
    std::vector<int> bytes;  // -1: left as the caller had it
};

class HexStringToBytesTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexStringToBytesTest, Tokens) {
    const HexCase& c = GetParam();
    std::uint8_t out[8];
    // The 0xEE filler and the count of 99 make a skipped write visible; a new case should not
    // expect 0xEE as a converted byte.
    std::fill(std::begin(out), std::end(out), 0xEE);
    unsigned count = 99;
    hexStringToBytes(QString::fromLatin1(c.text), out, sizeof out, &count);
    ASSERT_EQ(count, c.bytes.size());
    for (std::size_t i = 0; i < sizeof out; ++i) {
        // Checks the whole buffer, past the count too. For "01  02" the count is 3 and the bytes
        // are 1, 0xEE, 2, then 0xEE up to the end.
        const int expected = i < c.bytes.size() && c.bytes[i] >= 0 ? c.bytes[i] : 0xEE;
        EXPECT_EQ(out[i], expected) << "byte " << i;
    }
}

// The name of a case becomes part of the test's name, so it must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rules, HexStringToBytesTest,
    ::testing::Values(
        HexCase{"ThreeBytes", "01 02 03", {1, 2, 3}}, HexCase{"OuterBlanksTrimmed", " 01 02 03 ", {1, 2, 3}},
        HexCase{"DoubleBlankLeavesAByte", "01  02", {1, -1, 2}}, HexCase{"EmptyTextIsOneToken", "", {-1}},
        HexCase{"BlanksOnlyAreOneToken", "   ", {-1}}, HexCase{"NotHexIsZero", "zz", {0}},
        HexCase{"LowEightBits", "1ff", {0xFF}}, HexCase{"CaseInsensitive", "AB ab aB", {0xAB, 0xAB, 0xAB}},
        HexCase{"CommandField", "2d 64 3f 1e ", {0x2D, 0x64, 0x3F, 0x1E}},
        HexCase{"SingleDigits", "1 f", {0x01, 0x0F}}, HexCase{"PartlyHexIsZero", "0g 10", {0, 0x10}}),
    [](const ::testing::TestParamInfo<HexCase>& info) { return std::string(info.param.name); });

TEST(HexStringToBytes, StopsAtCapacity) {
    QString line;
    std::vector<std::uint8_t> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The cast wraps the product, as in 37 * 7 = 259, stored as 3. The first 256 values are
        // all different, so a shifted byte would show.
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    appendHexBytes(line, bytes.data(), bytes.size());

    // Exactly 256 bytes on the heap: a write past them shows under the sanitizers.
    std::vector<std::uint8_t> out(256, 0);
    unsigned count = 0;
    hexStringToBytes(line, out.data(), static_cast<unsigned>(out.size()), &count);
    EXPECT_EQ(count, 256u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin()));
}

TEST(HexStringToBytes, NoRoomWritesNothing) {
    std::uint8_t out[1] = {0xEE};
    unsigned count = 99;
    hexStringToBytes(QStringLiteral("01 02"), out, 0, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(out[0], 0xEE);

    hexStringToBytes(QStringLiteral("01 02"), nullptr, 256, &count);
    EXPECT_EQ(count, 0u);
    // The count pointer may be null, and a capacity of 1 still takes the first token.
    hexStringToBytes(QStringLiteral("01 02"), out, 1, nullptr);
    EXPECT_EQ(out[0], 0x01);
}

// Text that is too short or not hex gives 0, the same result as a line that starts with "00".
TEST(HexLineCode, FirstTwoCharacters) {
    EXPECT_EQ(hexLineCode(QStringLiteral("2f 01 00 ")), 0x2F);
    EXPECT_EQ(hexLineCode(QStringLiteral("2E")), 0x2E);
    EXPECT_EQ(hexLineCode(QStringLiteral("2")), 0);
    EXPECT_EQ(hexLineCode(QString()), 0);
    EXPECT_EQ(hexLineCode(QStringLiteral("zz 2f")), 0);
}

}  // namespace
