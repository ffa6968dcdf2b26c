/*
 * Checks how a sensor frame is read and how a real-time request is written, against bytes laid out
 * by hand. A frame is a seven-byte header, with content flags in bytes 5 and 6, followed by the
 * groups those flags name, packed without gaps. frameWith builds one, putFloat fills in values,
 * and layoutOf turns what walkFrameGroups reports into a map to compare with expected offsets.
 * Those offsets are plain numbers, so a change to a group's size or place shows up here.
 */
#include "support/sensor_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

using Layout = std::map<FrameGroup, std::pair<std::size_t, std::size_t>>;  // group -> offset, size

// The map sorts by group, so the order of the callbacks is lost and the offsets alone show the
// order within the frame. A group reported twice would overwrite its first entry, hence the count
// check before the store.
Layout layoutOf(const std::vector<std::uint8_t>& frame) {
    Layout layout;
    walkFrameGroups(FrameBytes(frame.data(), frame.size()), [&](const FrameGroupSpan& span) {
        EXPECT_EQ(layout.count(span.group), 0u);
        layout[span.group] = {span.offset, span.size};
    });
    return layout;
}

// size must be at least 7, as the flag bytes are written unchecked. Flags go low byte first:
// 0x1E3F puts 0x3F at 5 and 0x1E at 6. The size is not derived from the flags, so a test can build
// a frame that is too short for them.
std::vector<std::uint8_t> frameWith(std::uint16_t flags, std::size_t size) {
    std::vector<std::uint8_t> frame(size, 0);
    frame[0] = CMD_RT_DATA;
    frame[5] = static_cast<std::uint8_t>(flags & 0xFF);
    frame[6] = static_cast<std::uint8_t>(flags >> 8);
    return frame;
}

// Copies bytes because group offsets such as 7 are not multiples of four, where a direct float
// store would be misaligned. The four bytes from offset must already lie within the frame.
void putFloat(std::vector<std::uint8_t>& frame, std::size_t offset, float value) {
    std::memcpy(frame.data() + offset, &value, sizeof value);
}

struct LayoutCase {
    const char* name;
    std::uint16_t flags;
    std::size_t frameSize;
    Layout layout;
};

class FrameLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FrameLayoutTest, GroupsFollowEachOtherInBitOrder) {
    const LayoutCase& c = GetParam();
    EXPECT_EQ(frameSizeFor(c.flags), c.frameSize);
    EXPECT_EQ(layoutOf(frameWith(c.flags, c.frameSize)), c.layout);
}

// Sizes add up from the 7-byte header: all groups take 16 + 8 * 12 + 4 + 1 + 1 + 4 = 122 bytes,
// giving 129, and the panel default drops the three raw groups, 129 - 36 = 93. An absent group
// leaves no hole, so gyro starts at 47, 35, 23 or 7 depending on what precedes it. 0xE000 sets the
// three bits above the thirteen groups, which must add neither a span nor a byte.
INSTANTIATE_TEST_SUITE_P(
    ContentFlags, FrameLayoutTest,
    ::testing::Values(LayoutCase{"NoGroup", 0, 7, {}},
                      LayoutCase{"AllThirteen",
                                 CONTENT_ALL,
                                 129,
                                 {{FrameGroup::quat, {7, 16}},
                                  {FrameGroup::euler, {23, 12}},
                                  {FrameGroup::accel, {35, 12}},
                                  {FrameGroup::gyro, {47, 12}},
                                  {FrameGroup::mag, {59, 12}},
                                  {FrameGroup::laccel, {71, 12}},
                                  {FrameGroup::accelraw, {83, 12}},
                                  {FrameGroup::gyroraw, {95, 12}},
                                  {FrameGroup::magraw, {107, 12}},
                                  {FrameGroup::baro, {119, 4}},
                                  {FrameGroup::temp, {123, 1}},
                                  {FrameGroup::battery, {124, 1}},
                                  {FrameGroup::magstatus, {125, 4}}}},
                      LayoutCase{"RealTimePanelDefault",
                                 CONTENT_RT_PANEL_DEFAULT,
                                 93,
                                 {{FrameGroup::quat, {7, 16}},
                                  {FrameGroup::euler, {23, 12}},
                                  {FrameGroup::accel, {35, 12}},
                                  {FrameGroup::gyro, {47, 12}},
                                  {FrameGroup::mag, {59, 12}},
                                  {FrameGroup::laccel, {71, 12}},
                                  {FrameGroup::baro, {83, 4}},
                                  {FrameGroup::temp, {87, 1}},
                                  {FrameGroup::battery, {88, 1}},
                                  {FrameGroup::magstatus, {89, 4}}}},
                      LayoutCase{"MotionCapture",
                                 CONTENT_MOTION_CAPTURE,
                                 60,
                                 {{FrameGroup::quat, {7, 16}},
                                  {FrameGroup::accel, {23, 12}},
                                  {FrameGroup::gyro, {35, 12}},
                                  {FrameGroup::mag, {47, 12}},
                                  {FrameGroup::battery, {59, 1}}}},
                      LayoutCase{"QuatAndGyro",
                                 CONTENT_QUAT | CONTENT_GYRO,
                                 35,
                                 {{FrameGroup::quat, {7, 16}}, {FrameGroup::gyro, {23, 12}}}},
                      LayoutCase{"GyroAlone", CONTENT_GYRO, 19, {{FrameGroup::gyro, {7, 12}}}},
                      LayoutCase{"HighBitsNameNoGroup", 0xE000, 7, {}},
                      LayoutCase{"HighBitsIgnoredBesideGroups",
                                 0xE000 | CONTENT_BATTERY,
                                 8,
                                 {{FrameGroup::battery, {7, 1}}}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Bytes 1 to 3 hold frame number 1, 0x64 is rate 100, and flags 0x0001 name quat alone, which
// fills bytes 7 to 22. The chosen floats are exact in binary, so they can be compared with ==.
TEST(FrameBytes, HeaderOfAQuaternionFrame) {
    std::vector<std::uint8_t> frame = {0x2F, 0x01, 0x00, 0x00, 0x64, 0x01, 0x00};
    frame.resize(23);
    putFloat(frame, 7, 0.5f);
    putFloat(frame, 11, -0.5f);
    putFloat(frame, 15, 0.25f);
    putFloat(frame, 19, 1.0f);
    const FrameBytes bytes(frame.data(), frame.size());

    EXPECT_EQ(bytes.code(), CMD_RT_DATA);
    EXPECT_EQ(bytes.frameNumber(), 1u);
    EXPECT_EQ(bytes.rate(), 100);
    EXPECT_EQ(bytes.contentFlags(), CONTENT_QUAT);
    EXPECT_EQ(layoutOf(frame), (Layout{{FrameGroup::quat, {7, 16}}}));
    EXPECT_EQ(readQuaternion(bytes, 7), (std::array<float, 4>{0.5f, -0.5f, 0.25f, 1.0f}));
}

// The rate byte follows the number directly, so a plain 32-bit read at 1 takes it in as the top
// byte. 0xFF there makes a missing mask visible.
TEST(FrameBytes, FrameNumberIsTwentyFourBitsWithoutTheRate) {
    const std::uint8_t frame[] = {CMD_RECORD_DATA, 0x56, 0x34, 0x12, 0xFF, 0x00, 0x00};
    const FrameBytes bytes(frame, sizeof frame);
    EXPECT_EQ(bytes.frameNumber(), 0x123456u);
    EXPECT_EQ(bytes.u32(1), 0xFF123456u);
    EXPECT_EQ(bytes.code(), 0x27);
}

TEST(FrameBytes, BytesBeyondTheBufferReadAsZero) {
    // Exactly sized heap buffers, so that a read past their end shows under the sanitizers.
    const std::vector<std::uint8_t> cut = {0x2F, 0x01, 0x02, 0x03, 0x64, 0xFF};  // flags half there
    const FrameBytes bytes(cut.data(), cut.size());
    // Byte 5 supplies the low half and the absent byte 6 counts as zero; the present byte is kept,
    // not discarded with the rest.
    EXPECT_EQ(bytes.contentFlags(), 0x00FF);
    EXPECT_EQ(bytes.u32(4), 0x0000FF64u);
    EXPECT_EQ(bytes.u8(6), 0);
    EXPECT_EQ(bytes.f32(1000), 0.0f);
    // Here offset + 4 wraps round to 2, which a check of the form offset + 4 <= size would accept
    // for this six-byte buffer.
    EXPECT_EQ(bytes.u32(SIZE_MAX - 1), 0u);

    // A null pointer overrides the claimed length, so size() is 0 and later reads stay off the
    // pointer.
    const FrameBytes none(nullptr, 100);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.u32(0), 0u);
}

// The walk goes on past the end of the buffer and still reports all thirteen groups; inBuffer
// tells a caller which ones are whole. With 30 bytes quat ends at 22, while euler would need byte
// 34.
TEST(WalkFrameGroups, ReportsGroupsBeyondAShortBufferAsOutside) {
    const std::vector<std::uint8_t> frame = frameWith(CONTENT_ALL, 30);  // quat fits, euler is cut
    std::vector<FrameGroupSpan> spans;
    walkFrameGroups(FrameBytes(frame.data(), frame.size()),
                    [&](const FrameGroupSpan& s) { spans.push_back(s); });

    ASSERT_EQ(spans.size(), 13u);
    EXPECT_TRUE(spans[0].inBuffer);
    EXPECT_FALSE(spans[1].inBuffer);  // euler 23-34
    EXPECT_FALSE(spans[12].inBuffer);
    const FrameBytes bytes(frame.data(), frame.size());
    EXPECT_EQ(readVector3(bytes, spans[1].offset), (std::array<float, 3>{0, 0, 0}));
}

// The flags go out low byte first after the command and the rate: 0x1E3F becomes 0x3F, 0x1E, and
// 0x081D becomes 0x1D, 0x08.
TEST(MakeRtRequest, RateAndContentLittleEndian) {
    EXPECT_EQ(makeRtRequest(100, CONTENT_RT_PANEL_DEFAULT),
              (std::array<std::uint8_t, 4>{0x2D, 0x64, 0x3F, 0x1E}));
    EXPECT_EQ(makeRtRequest(60, CONTENT_MOTION_CAPTURE),
              (std::array<std::uint8_t, 4>{0x2D, 0x3C, 0x1D, 0x08}));
}

// The group is alone in the frame and so starts at 7: one byte of state, one of percent, then a
// 16-bit field with its low byte first, 0x34 0x12 for 0x1234.
TEST(ReadMagStatus, ThreeFields) {
    std::vector<std::uint8_t> frame = frameWith(CONTENT_MAGSTATUS, 11);
    frame[7] = MAG_CALI_NINE_AXIS_ONGOING;
    frame[8] = 42;
    frame[9] = 0x34;
    frame[10] = 0x12;
    const MagStatus status = readMagStatus(FrameBytes(frame.data(), frame.size()), 7);
    EXPECT_EQ(status.magCaliState, MAG_CALI_NINE_AXIS_ONGOING);
    EXPECT_EQ(status.magCaliPercent, 42);
    EXPECT_EQ(status.magDisturb, 0x1234);
}

TEST(AnalysisSampleFromFrame, TakesFiveGroupsWithLinearAccelerationBeforeRate) {
    std::vector<std::uint8_t> frame = frameWith(CONTENT_ALL, 129);
    // 28 floats reach byte 119, where baro starts, so each float in the frame has its own value. A
    // sample entry therefore tells which group it came from: 14 to 16 would be mag, 20 and up the
    // raw groups.
    for (std::size_t i = 0; i < 28; ++i) {  // quat to laccel: 1, 2, 3, ...
        putFloat(frame, 7 + 4 * i, static_cast<float>(i + 1));
    }
    const AnalysisSample sample = analysisSampleFromFrame(FrameBytes(frame.data(), frame.size()));
    const float expected[16] = {1,  2,  3,  4,  // quat w, x, y, z
                                5,  6,  7,      // euler
                                8,  9,  10,     // accel
                                17, 18, 19,     // laccel
                                11, 12, 13};    // gyro
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(sample.values[i], expected[i]) << i;
    }
}

TEST(AnalysisSampleFromFrame, MissingGroupsAreZero) {
    std::vector<std::uint8_t> frame = frameWith(CONTENT_GYRO | CONTENT_MAG, 31);
    putFloat(frame, 7, 1.5f);
    putFloat(frame, 19, 9.0f);  // mag: not part of the sample
    const AnalysisSample sample = analysisSampleFromFrame(FrameBytes(frame.data(), frame.size()));
    // Gyro comes first in this frame but keeps its fixed place in the sample, which does not close
    // up when other groups are absent. A 9 in any entry would mean mag had leaked in.
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(sample.values[i], i == kSampleGyro ? 1.5f : 0.0f) << i;
    }
}

}  // namespace
