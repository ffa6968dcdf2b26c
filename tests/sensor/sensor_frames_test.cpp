// Real-time frames: layouts for the content flags, numbering, timing and rate, and the faults.
#include "sensor_fixture.h"

#include <gmock/gmock.h>

namespace trelvano::ble::sim::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks the real-time frames, code 0x2F, that a simulated sensor sends once a 0x2D request has
// set rate and content. The two tables give the place and size of each group by flag bit, and the
// layout test uses them to cut the expected bytes out of a frame that holds all groups. The other
// tests advance the virtual clock by whole frame periods and check count, number, time and length.
// Frame numbers run on from step to step within a test, so inserting or removing an advance shifts
// the numbers expected after it.
constexpr size_t kFullOffsets[13] = {full::kQuat,     full::kEuler,       full::kAccel,    full::kGyro,
                                     full::kMag,      full::kLinearAccel, full::kAccelRaw, full::kGyroRaw,
                                     full::kMagRaw,   full::kBaro,        full::kTemp,     full::kBattery,
                                     full::kMagStatus};
// Indexed by flag bit like kFullOffsets, so both must keep the same order. The sizes sum to 122,
// which with the 7-byte header gives the 129 bytes of a full frame.
constexpr size_t kSizes[13] = {16, 12, 12, 12, 12, 12, 12, 12, 12, 4, 1, 1, 4};

struct Layout {
    uint16_t flags;
    size_t length;
};

// Two sensors of the same name move alike: a frame with some groups must carry exactly the
// bytes that the all-groups frame of the same instant holds for them.
TEST(SensorFrames, LayoutsCarryExactlyTheRequestedGroups) {
    // Each length is 7 plus the sizes of the groups asked for: 0x0009 is 7 + 16 + 12 = 35. In
    // 0xE001 only bit 0 counts, giving 7 + 16 = 23.
    for (const Layout& layout : {Layout{0, 7}, Layout{0x1FFF, 129}, Layout{0x1E3F, 93}, Layout{0x081D, 60},
                                 Layout{0x0009, 35}, Layout{0x0008, 19}, Layout{0xE001, 23}}) {
        SCOPED_TRACE(layout.flags);
        // Both sensors start together and run at the same rate, so their fifth frames, at 50 ms,
        // describe the same instant.
        SensorFixture all, some;
        all.stream(100, 0x1FFF);
        some.stream(100, layout.flags);
        all.link.advance(50ms);
        some.link.advance(50ms);
        const auto reference = all.frames().back();
        const auto frame = some.frames().back();
        ASSERT_EQ(frame.size(), layout.length);
        EXPECT_EQ(frame[0], 0x2F);
        EXPECT_EQ(frameNumber(frame), 5u);
        EXPECT_EQ(frame[4], 100);
        EXPECT_EQ(u16At(frame, 5), layout.flags & 0x1FFF);  // bits 13 to 15 name nothing
        // The header comes from the frame itself, because its content flags differ from those of
        // the reference; its fields were checked just above.
        std::vector<uint8_t> expected(frame.begin(), frame.begin() + 7);
        // Groups are packed in ascending bit order without gaps, so appending them bit by bit
        // rebuilds the frame.
        for (int bit = 0; bit < 13; ++bit) {
            if (layout.flags & (1u << bit)) {
                expected.insert(expected.end(), reference.begin() + kFullOffsets[bit],
                                reference.begin() + kFullOffsets[bit] + kSizes[bit]);
            }
        }
        EXPECT_EQ(frame, expected);
    }
}

TEST(SensorFrames, GroupsSitAtTheirOffsets) {
    SensorFixture s;
    s.stream(100, 0x1E3F);
    s.link.advance(10ms);
    const auto frame = s.frames().back();
    ASSERT_EQ(frame.size(), 93u);
    // The three raw groups are absent here, so the fields after them sit 36 bytes earlier than in
    // a full frame: baro moves from 119 to 83.
    EXPECT_NEAR(f32At(frame, 83), 101325.0, 50.0);  // baro
    EXPECT_NEAR(frame[87], 26, 1);                  // temp
    EXPECT_EQ(frame[88], 93);                       // battery
    EXPECT_EQ(frame[89], 1);                        // nine-axis, calibrated
    EXPECT_EQ(frame[90], 100);

    SensorFixture m;
    m.stream(60, 0x081D);
    // At 60 frames per second the first is due after 16.7 ms and the second after 33.3 ms, so 20
    // ms yields exactly one.
    m.link.advance(20ms);
    const auto mocap = m.frames().back();
    ASSERT_EQ(mocap.size(), 60u);
    EXPECT_EQ(mocap[4], 60);
    const auto q = floatsAt<4>(mocap, 7);
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-5);
    // Without the Euler group the field starts at 7 + 16 + 12 + 12 = 47.
    const auto mag = floatsAt<3>(mocap, 47);
    EXPECT_NEAR(std::sqrt(mag[0] * mag[0] + mag[1] * mag[1] + mag[2] * mag[2]), 500.0, 0.5);
    EXPECT_EQ(mocap[59], 93);
}

TEST(SensorFrames, RealtimeReplyCarriesTheRateInUse) {
    SensorFixture s;
    EXPECT_THAT(s.stream(100, 0x1E3F), ElementsAre(0x2E, 0x01, 100, 0x3F, 0x1E));
    // The reply reports what will be used, not what was asked: rate 250 becomes 200, and flags
    // 0xE001 come back as 0x0001.
    EXPECT_THAT(s.stream(250, 0xE001), ElementsAre(0x2E, 0x01, 200, 0x01, 0x00));  // above the maximum
    s.link.advance(1s);
    EXPECT_EQ(s.frames().size(), 200u);
    EXPECT_EQ(s.frames().back()[4], 200);

    SensorFixture z;
    // Rate 0 is refused with status 0 and starts no stream.
    EXPECT_THAT(z.stream(0, 0x0001), ElementsAre(0x2E, 0x00, 0, 0x01, 0x00));
    z.link.advance(1s);
    EXPECT_THAT(z.frames(), IsEmpty());
}

TEST(SensorFrames, FramesFollowASteadyClockAtTheRequestedRate) {
    for (int rate : {100, 60, 50, 30, 25, 20, 10, 5, 4, 2, 1, 200}) {
        SCOPED_TRACE(rate);
        SensorFixture s;
        s.link.advance(3ms);  // the stream starts at an odd moment
        s.stream(static_cast<uint8_t>(rate), 0);
        s.link.advance(10s);
        const auto notes = s.link.withCode(0x2F);
        ASSERT_EQ(notes.size(), static_cast<size_t>(rate) * 10);
        for (size_t k = 0; k < notes.size(); ++k) {
            // Due times are computed from the start of the stream, not by adding a rounded period,
            // so no error builds up. At rate 60 the offsets are 16666, 33333 and 50000
            // microseconds.
            ASSERT_EQ(notes[k].at, 3ms + Micros(static_cast<int64_t>((k + 1) * 1000000 / rate)));
            ASSERT_EQ(frameNumber(notes[k].bytes), k + 1);
            ASSERT_EQ(notes[k].bytes[4], rate);
        }
    }
}

TEST(SensorFrames, NumbersContinueAcrossChangesStopsAndTheWrap) {
    SensorFixture s;
    s.stream(100, 0x0001);
    s.link.advance(30ms);
    s.stream(50, 0x0008);  // changes rate and content of the running stream
    s.link.advance(40ms);
    auto frames = s.frames();
    // Three frames at 10 ms spacing come before the change and two at 20 ms after it.
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frameNumber(frames[2]), 3u);
    EXPECT_EQ(frames[2].size(), 23u);
    EXPECT_EQ(frameNumber(frames[3]), 4u);
    EXPECT_EQ(frames[3][4], 50);
    EXPECT_EQ(frames[3].size(), 19u);

    EXPECT_THAT(s.reply({0x30}), ElementsAre(0x31, 0x01));
    s.link.notes.clear();
    s.link.advance(1s);
    EXPECT_THAT(s.frames(), IsEmpty());
    EXPECT_FALSE(s.firmware->status().streaming);

    // Two below the top of the 24-bit counter, so four frames cross the wrap: 0xFFFFFE, 0xFFFFFF,
    // 0, 1.
    s.firmware->setNextFrameNumber(0xFFFFFE);
    s.stream(100, 0);
    s.link.advance(40ms);
    frames = s.frames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_THAT(std::vector<uint8_t>(frames[0].begin() + 1, frames[0].begin() + 4),
                ElementsAre(0xFE, 0xFF, 0xFF));
    EXPECT_EQ(frameNumber(frames[1]), 0xFFFFFFu);
    EXPECT_EQ(frameNumber(frames[2]), 0u);
    EXPECT_EQ(frameNumber(frames[3]), 1u);

    s.link.disconnect();  // a lost link ends the transfer
    EXPECT_FALSE(s.firmware->status().streaming);
}

// Takes one number per notification, so of two joined frames only the first would be listed.
std::vector<uint32_t> numbersOf(const std::vector<std::vector<uint8_t>>& frames) {
    std::vector<uint32_t> numbers;
    for (const auto& f : frames) numbers.push_back(frameNumber(f));
    return numbers;
}

TEST(SensorFrames, FaultsDropRepeatTruncateAndJoinFrames) {
    SensorFixture s;
    s.firmware->setFaultEvery(FrameFault::Drop, 3);
    s.stream(100, 0x1E3F);
    s.link.advance(70ms);
    EXPECT_THAT(numbersOf(s.frames()), ElementsAre(1, 2, 4, 5, 7));
    s.firmware->clearFaults();

    s.link.notes.clear();
    // Queued faults apply to coming frames in turn: 8 and 9 are dropped, 10 is sent twice and 11
    // is normal.
    s.firmware->faultNext(FrameFault::Drop, 2);
    s.firmware->faultNext(FrameFault::Repeat, 1);
    s.link.advance(40ms);
    EXPECT_THAT(numbersOf(s.frames()), ElementsAre(10, 10, 11));

    s.link.notes.clear();
    s.firmware->faultNext(FrameFault::Truncate, 1);
    s.link.advance(10ms);
    // The first truncated frame has already left with 46 of its 93 bytes. The new length applies
    // to the next one.
    s.firmware->setTruncatedLength(5);
    s.firmware->faultNext(FrameFault::Truncate, 1);
    s.link.advance(20ms);
    auto frames = s.frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].size(), 46u);
    EXPECT_EQ(frames[1].size(), 5u);
    EXPECT_EQ(frames[2].size(), 93u);

    s.link.notes.clear();
    s.firmware->faultNext(FrameFault::Join, 1);
    s.link.advance(30ms);
    frames = s.frames();
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_EQ(frames[0].size(), 186u);  // frames 15 and 16 in one notification
    EXPECT_EQ(frameNumber(frames[0]), 15u);
    EXPECT_EQ(frames[0][93], 0x2F);
    EXPECT_EQ(frameNumber(std::vector<uint8_t>(frames[0].begin() + 93, frames[0].end())), 16u);
    EXPECT_EQ(frameNumber(frames[1]), 17u);

    // Two all-groups frames exceed the link's notification size and go out one by one.
    s.stream(100, 0x1FFF);
    s.link.notes.clear();
    s.firmware->faultNext(FrameFault::Join, 1);
    s.link.advance(20ms);
    frames = s.frames();
    ASSERT_EQ(frames.size(), 2u);
    // Joined they would need 258 bytes, against the 186 that fitted above.
    EXPECT_EQ(frames[0].size(), 129u);
    EXPECT_EQ(frames[1].size(), 129u);

    // A frame held for joining leaves before the stop reply.
    s.link.notes.clear();
    s.firmware->faultNext(FrameFault::Join, 1);
    s.link.advance(10ms);
    EXPECT_THAT(s.link.notes, IsEmpty());
    // Written directly because reply() accepts a single notification, and this command releases
    // two.
    s.link.write(std::vector<uint8_t>{0x30});
    ASSERT_EQ(s.link.notes.size(), 2u);
    EXPECT_EQ(s.link.notes[0].bytes[0], 0x2F);
    EXPECT_THAT(s.link.notes[1].bytes, ElementsAre(0x31, 0x01));
}

}  // namespace
}  // namespace trelvano::ble::sim::test
