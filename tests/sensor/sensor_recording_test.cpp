// On-sensor recording (0x20, 0x22), upload (0x24, 0x25, 0x27 frames) and its stop (0x28).
#include "sensor_fixture.h"

#include <gmock/gmock.h>

namespace trelvano::ble::sim::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives the simulated sensor through the fixture's link by sending command bytes, advancing
// virtual time and checking replies, firmware status and notifications. Recording fills a frame
// store as time advances, and an upload reads that store at a fixed pace, so each test must record
// before it expects upload frames. Recording and uploading exclude each other. The name has 12
// characters because the upload answer carries it in bytes 2 to 13.
const std::string kName = "240318150405";

// Seconds go low byte first, so 300 (0x012C) becomes 0x2C, 0x01. The name follows from byte 4 with
// neither length nor terminator.
std::vector<uint8_t> startRecord(uint8_t rate, uint16_t seconds, const std::string& name = kName) {
    std::vector<uint8_t> command(4 + name.size());
    command[0] = 0x20;
    command[1] = rate;
    command[2] = static_cast<uint8_t>(seconds);
    command[3] = static_cast<uint8_t>(seconds >> 8);
    std::copy(name.begin(), name.end(), command.begin() + 4);
    return command;
}

TEST(SensorRecording, RecordsForTheDurationThenUploadsPaced) {
    SensorFixture s;
    EXPECT_THAT(s.reply(startRecord(50, 2)), ElementsAre(0x21, 0x01));
    s.link.advance(1s);
    EXPECT_THAT(s.reply(startRecord(50, 2)), ElementsAre(0x21, 0xFF));  // already recording
    EXPECT_EQ(s.reply({0x24})[1], 0x02);                                // busy: no upload now
    EXPECT_TRUE(s.firmware->status().recording);
    s.link.advance(1s);
    EXPECT_FALSE(s.firmware->status().recording);
    EXPECT_EQ(s.firmware->status().storedFrames, 100u);
    EXPECT_THAT(s.reply({0x22}), ElementsAre(0x23, 0x00));  // the recording ended by itself

    // Taken before the request because frame times are measured from it: frame 1 is due one period
    // later, not immediately.
    const Micros requested = s.link.now();
    const auto answer = s.reply({0x24});
    // 27 bytes are 2 for code and result, 12 for the name, 1 for the rate and three 32-bit fields.
    ASSERT_EQ(answer.size(), 27u);
    EXPECT_EQ(answer[0], 0x25);
    EXPECT_EQ(answer[1], 0x01);
    EXPECT_EQ(std::string(answer.begin() + 2, answer.begin() + 14), kName);
    EXPECT_EQ(answer[14], 50);
    EXPECT_EQ(u32At(answer, 15), 1u);
    EXPECT_EQ(u32At(answer, 19), 100u);
    EXPECT_EQ(u32At(answer, 23), 100u);

    s.link.advance(1s);
    const auto notes = s.link.withCode(0x27);
    ASSERT_EQ(notes.size(), 100u);
    for (size_t k = 0; k < notes.size(); ++k) {
        ASSERT_EQ(notes[k].at, requested + (k + 1) * kUploadFramePeriod);
        ASSERT_EQ(frameNumber(notes[k].bytes), k + 1);
        ASSERT_EQ(notes[k].bytes[4], 50);
        ASSERT_EQ(u16At(notes[k].bytes, 5), kDefaultRecordContent);
        ASSERT_EQ(notes[k].bytes.size(), 93u);
    }
    EXPECT_FALSE(s.firmware->status().uploading);

    // The recording stays stored: a second upload sends it again.
    s.link.notes.clear();
    EXPECT_EQ(s.reply({0x24})[1], 0x01);
    s.link.advance(1s);
    EXPECT_EQ(s.frames(0x27).size(), 100u);
}

TEST(SensorRecording, StopEndsTheRecordingAndStopUploadEndsTheUpload) {
    SensorFixture s;
    // Must precede the recording, which takes its content from this request; otherwise the frame
    // size and content checks at the end would not hold.
    s.stream(25, 0x081D);  // the recording stores the content of the last real-time request
    s.reply({0x30});
    EXPECT_THAT(s.reply(startRecord(100, 0)), ElementsAre(0x21, 0x01));  // duration 0: until stopped
    s.link.advance(3s);
    EXPECT_THAT(s.reply({0x22}), ElementsAre(0x23, 0x01));
    s.link.advance(1s);
    // 100 Hz for 3 s gives 300 frames; the extra second after the stop adds none.
    EXPECT_EQ(s.firmware->status().storedFrames, 300u);

    EXPECT_EQ(u32At(s.reply({0x24}), 23), 300u);
    s.link.advance(100ms);
    EXPECT_TRUE(s.firmware->status().uploading);
    EXPECT_THAT(s.reply(startRecord(100, 5)), ElementsAre(0x21, 0x00));  // the upload reads the memory
    EXPECT_THAT(s.reply({0x28}), ElementsAre(0x29, 0x01));
    s.link.advance(1s);
    const auto frames = s.frames(0x27);
    // 20 frames in 100 ms is one per 5 ms. The further second adds none, so the stop drops the
    // other 280.
    ASSERT_EQ(frames.size(), 20u);
    EXPECT_EQ(frames.back().size(), 60u);
    EXPECT_EQ(u16At(frames.back(), 5), 0x081D);
    EXPECT_FALSE(s.firmware->status().uploading);
}

TEST(SensorRecording, NothingStoredOrAnUnusableRate) {
    SensorFixture s;
    const auto answer = s.reply({0x24});
    ASSERT_EQ(answer.size(), 27u);
    EXPECT_NE(answer[1], 0x01);
    s.link.advance(1s);
    EXPECT_THAT(s.frames(0x27), IsEmpty());

    EXPECT_THAT(s.reply(startRecord(0, 10)), ElementsAre(0x21, 0x00));
    EXPECT_THAT(s.reply(startRecord(255, 1)), ElementsAre(0x21, 0x01));  // runs at the maximum rate
    s.link.advance(2s);
    // One second at the capped rate stores exactly that many frames; the second extra second shows
    // that recording has ended.
    EXPECT_EQ(s.firmware->status().storedFrames, static_cast<uint32_t>(kMaxRateHz));
    EXPECT_EQ(s.reply({0x24})[14], kMaxRateHz);
}

TEST(SensorRecording, RecordingSurvivesADisconnectButNotAPowerOff) {
    SensorFixture s;
    s.reply(startRecord(10, 0));
    s.link.advance(1s);
    s.link.disconnect();
    s.link.advance(1s);
    EXPECT_TRUE(s.firmware->status().recording);
    s.link.connect();
    // 10 Hz for 2 s gives 20 frames, half of them recorded while disconnected.
    EXPECT_EQ(s.firmware->status().storedFrames, 20u);

    s.reply({0x05, 0x02});
    EXPECT_FALSE(s.firmware->status().recording);
    s.link.advance(5s);
    s.link.connect();
    EXPECT_EQ(u32At(s.reply({0x24}), 23), 20u);  // what was recorded stays stored
}

}  // namespace
}  // namespace trelvano::ble::sim::test
