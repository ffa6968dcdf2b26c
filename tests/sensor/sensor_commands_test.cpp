// Reply bytes of every command, power handling and the calibration status.
#include "sensor_fixture.h"

#include <gmock/gmock.h>

namespace trelvano::ble::sim::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Writes command bytes to a simulated sensor and compares the exact replies, for binary and JSON
// commands alike. The fixture's reply() demands one notification, while send() also accepts none,
// which is how silence is checked. Time moves through link.advance, so delays can be tested to the
// millisecond. Each test builds its own sensors, but commands within a test build on each other,
// because mode, calibration, power and stream state persist between them.
TEST(SensorCommands, FirmwareInformationReportsFusionModeAndBattery) {
    SensorFixture s;
    auto info = s.reply({0x01});
    ASSERT_EQ(info.size(), 16u);
    EXPECT_EQ(info[0], 0x02);
    EXPECT_EQ(u32At(info, 1), 0x01010000u);  // factory firmware version
    EXPECT_EQ(u32At(info, 5), 0x14035A01u);  // serial number
    EXPECT_EQ(info[9], 16);                  // MB
    EXPECT_EQ(u32At(info, 10), 0x05000301u);
    EXPECT_EQ(info[14], 2);  // nine-axis at start
    EXPECT_EQ(info[15], 93);

    // The 0x0A reply carries a status only, so each mode change is confirmed by reading byte 14 of
    // the firmware information again.
    EXPECT_THAT(s.reply({0x09, 0x01}), ElementsAre(0x0A, 0x01));
    EXPECT_EQ(s.reply({0x01})[14], 1);
    EXPECT_THAT(s.reply({0x09, 0x00}), ElementsAre(0x0A, 0x01));  // no operation
    EXPECT_EQ(s.reply({0x01})[14], 1);
    // Mode 3 is refused with status 0, and the query after it shows that the mode set earlier is
    // kept.
    EXPECT_THAT(s.reply({0x09, 0x03}), ElementsAre(0x0A, 0x00));
    EXPECT_EQ(s.reply({0x01})[14], 1);
    EXPECT_THAT(s.reply({0x09, 0x02}), ElementsAre(0x0A, 0x01));
    EXPECT_EQ(s.reply({0x01})[14], 2);

    s.link.advance(10min);  // the battery drops one percent per two minutes
    // Ten minutes at one percent per two minutes is a drop of 5, so 93 becomes 88.
    EXPECT_EQ(s.reply({0x01})[15], 88);
}

// Each sensor has its own serial number, from its address, so two sensors of one name differ; the
// JSON answer gives the same number as the firmware information.
TEST(SensorCommands, EachSensorReportsItsOwnSerialNumber) {
    // In these rows the serial is 0x1403 followed by the last two octets of the address: 5A:01
    // gives 0x14035A01. The first and third rows share a name and differ by address alone. The
    // last row shows that lower-case addresses are accepted too.
    const struct {
        const char* name;
        const char* address;
        uint32_t serial;
        const char* json;
    } sensors[] = {
        {"Sensor_01", "C4:7F:0E:21:5A:01", 0x14035A01, R"({"starsp":true,"sn":"14035a01"})"},
        {"Sensor_02", "C4:7F:0E:21:5A:02", 0x14035A02, R"({"starsp":true,"sn":"14035a02"})"},
        {"Sensor_01", "C4:7F:0E:21:5A:F1", 0x14035AF1, R"({"starsp":true,"sn":"14035af1"})"},
        {"Sensor_03", "c4:7f:0e:21:be:ef", 0x1403BEEF, R"({"starsp":true,"sn":"1403beef"})"},
    };
    const std::string query = R"({"stacmd":"staconfig sn"})";
    for (const auto& sensor : sensors) {
        SCOPED_TRACE(sensor.address);
        SensorFixture s(sensor.name, sensor.address);
        EXPECT_EQ(u32At(s.reply({0x01}), 5), sensor.serial);
        // The query is sent as its characters only, without a terminating zero.
        const auto reply = s.reply(std::vector<uint8_t>(query.begin(), query.end()));
        EXPECT_EQ(std::string(reply.begin(), reply.end()), sensor.json);
    }
}

struct Exchange {
    std::vector<uint8_t> command;
    std::vector<uint8_t> reply;  // empty: no reply
};

TEST(SensorCommands, StatusRepliesAndSilenceForEverythingElse) {
    // One sensor runs through the rows in order. Commands 0x05 1 and 0x05 2 must stay out of this
    // table, because they take the link down and the rows after them would get no answer; they
    // have tests of their own.
    const Exchange table[] = {
        {{0x03, 4, 0xB8, 0x0B}, {0x04, 0x01}},
        {{0x03, 8, 0xFF, 0xFF}, {0x04, 0x01}},
        {{0x03, 5, 0xB8, 0x0B}, {0x04, 0x00}},
        {{0x05, 0}, {0x06, 0x01}},
        {{0x05, 3}, {0x06, 0x00}},
        {{0x07, 0}, {0x08, 0x01}},
        {{0x07, 3}, {0x08, 0x01}},
        {{0x07, 4}, {0x08, 0x01}},
        {{0x07, 5}, {0x08, 0x01}},
        {{0x07, 6}, {0x08, 0x01}},
        {{0x07, 7}, {0x08, 0x00}},
        {{0x22}, {0x23, 0x00}},  // nothing is recording
        {{0x28}, {0x29, 0x01}},
        {{0x30}, {0x31, 0x01}},
        {{0x32}, {0x33, 0x0B}},
        // No reply: unknown codes, reply and frame codes, commands cut short.
        {{0x00}, {}},
        {{0x02}, {}},
        {{0x0B}, {}},
        {{0x2F, 1, 0, 0, 100, 0, 0}, {}},
        {{0xFF}, {}},
        {{0x03, 4}, {}},
        {{0x05}, {}},
        {{0x2D, 100, 0x3F}, {}},
        {{0x20, 100, 30, 0}, {}},
        {{'{', 'x'}, {}},
    };
    SensorFixture s;
    for (const Exchange& e : table) {
        SCOPED_TRACE(::testing::PrintToString(e.command));
        // reply() would fail the test on the silent rows, so this uses send() and checks the count
        // itself.
        const auto replies = s.send(e.command);
        if (e.reply.empty()) {
            EXPECT_THAT(replies, IsEmpty());
        } else {
            // Fatal on purpose: the next line reads the first element, which must exist.
            ASSERT_EQ(replies.size(), 1u);
            EXPECT_EQ(replies[0], e.reply);
        }
    }
}

TEST(SensorCommands, BodyPartFollowsTheName) {
    const std::pair<const char*, uint8_t> table[] = {
        {"Sensor_01", 0x0B}, {"Sensor_02", 0x13}, {"Sensor_03", 0x14}, {"Sensor_09", 0x00}};
    for (const auto& [name, part] : table) {
        // The address stays at its default for each row, so the name alone decides the body part.
        // Sensor_09 gets 0x00, the value for a name with no part assigned.
        SensorFixture s(name);
        EXPECT_THAT(s.reply({0x32}), ElementsAre(0x33, part)) << name;
    }
}

TEST(SensorCommands, PowerOffDropsTheLinkAndStaysAwayForAWhile) {
    SensorFixture s;
    // A running stream gives the power-off something to end; the status check further down relies
    // on it.
    s.stream(100, 0);
    s.link.advance(100ms);
    EXPECT_THAT(s.reply({0x05, 0x01}), ElementsAre(0x06, 0x01));
    // The link is still up at this point, so the silence comes from the firmware and not from a
    // lost connection.
    EXPECT_THAT(s.send({0x01}), IsEmpty());  // shutting down
    s.link.advance(kPowerDropDelay);
    EXPECT_FALSE(s.link.connected());
    ASSERT_EQ(s.link.drops.size(), 1u);
    ASSERT_EQ(s.link.advertising.size(), 1u);
    // The second member tells whether advertising went on or off. The first entry is the
    // switch-off that comes with the drop.
    EXPECT_FALSE(s.link.advertising[0].second);
    EXPECT_FALSE(s.firmware->status().powered);
    EXPECT_FALSE(s.firmware->status().streaming);

    // Stopping 1 ms short and then adding that millisecond pins the return to exactly
    // kPowerOffTime after the drop.
    s.link.advance(kPowerOffTime - 1ms);
    EXPECT_EQ(s.link.advertising.size(), 1u);
    s.link.advance(1ms);
    ASSERT_EQ(s.link.advertising.size(), 2u);
    EXPECT_TRUE(s.link.advertising[1].second);
    EXPECT_TRUE(s.firmware->status().powered);

    // Booted: frame numbers start again at 1.
    s.link.notes.clear();
    // The drop ended both the connection and the transfer, so both have to be set up again. About
    // ten frames went out before the power-off, so a counter that had survived would not show 1
    // here.
    s.link.connect();
    s.stream(100, 0);
    s.link.advance(10ms);
    ASSERT_EQ(s.frames().size(), 1u);
    EXPECT_EQ(frameNumber(s.frames()[0]), 1u);
}

TEST(SensorCommands, RestartAdvertisesAgainAfterTwoSeconds) {
    SensorFixture s;
    EXPECT_THAT(s.reply({0x05, 0x02}), ElementsAre(0x06, 0x01));
    s.link.advance(kPowerDropDelay);
    EXPECT_FALSE(s.link.connected());
    s.link.advance(kRestartTime - 1ms);
    ASSERT_EQ(s.link.advertising.size(), 1u);
    s.link.advance(1ms);
    ASSERT_EQ(s.link.advertising.size(), 2u);
    // The first member is the virtual time of the change. The clock began with the fixture, so the
    // two delays simply add up.
    EXPECT_EQ(s.link.advertising[1].first, kPowerDropDelay + kRestartTime);
    EXPECT_TRUE(s.link.advertising[1].second);
}

TEST(SensorCommands, CalibrationRisesToCompleteAndSixAxisReportsSixAxis) {
    SensorFixture s;
    // Content 0x1000 is bit 12 alone, so the calibration group follows the 7-byte header directly:
    // state in byte 7, percent in byte 8.
    s.stream(10, 0x1000);
    s.link.advance(1s);
    // Reads the newest frame, so at least one must have arrived; the one-second advance before the
    // first use provides it.
    auto status = [&] {
        const auto frame = s.frames().back();
        return std::make_pair(frame[7], frame[8]);
    };
    EXPECT_EQ(status(), std::make_pair(uint8_t{1}, uint8_t{100}));

    s.reply({0x07, 0x01});
    s.link.notes.clear();
    std::vector<int> percents;
    // The calibration takes more than nine seconds and is complete by the tenth. Samples at 1 to 9
    // s must show state 2, and the one at 10 s is back to state 1 with 100 percent.
    for (int i = 0; i < 9; ++i) {
        s.link.advance(1s);
        EXPECT_EQ(status().first, 2);
        percents.push_back(status().second);
    }
    // Sorted order allows equal neighbours, so a percentage that never moved would pass; the
    // comparison of first and last rules that out.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_LT(percents.front(), percents.back());
    s.link.advance(1s);
    EXPECT_EQ(status(), std::make_pair(uint8_t{1}, uint8_t{100}));

    s.reply({0x07, 0x01});
    s.link.advance(2s);
    s.reply({0x07, 0x02});  // stop: the previous calibration stays
    s.link.advance(1s);
    EXPECT_EQ(status(), std::make_pair(uint8_t{1}, uint8_t{100}));

    // Six-axis mode reports state 0 even though a complete calibration was shown just before.
    s.reply({0x09, 0x01});
    s.link.advance(1s);
    EXPECT_EQ(status().first, 0);
}

TEST(SensorCommands, JsonTestCommandsGiveTheExpectedReplies) {
    // The rows share one sensor and their order matters: nrfen reads true, is set to false, reads
    // false, and is set back to true before its last query. The final three rows are refusals: an
    // unknown command, a value for an item that cannot be set, and a number where a boolean is
    // needed.
    const std::pair<const char*, const char*> table[] = {
        {R"({"stacmd":"staconfig sn"})", R"({"starsp":true,"sn":"14035a01"})"},
        {R"({"stacmd":"fusion -suspend"})", R"({"starsp":true,"fusion":"Suspend"})"},
        {R"({"stacmd":"staconfig nrfen"})", R"({"starsp":true,"nrfen":true})"},
        {R"({"stacmd":"staconfig AutoPowerOff"})", R"({"starsp":true,"AutoPowerOff":false})"},
        {R"({"stacmd":"fusion -start"})", R"({"starsp":true,"fusion":"Running"})"},
        {R"({"stacmd":"staconfig nrfen","setValue":false})", R"({"starsp":true})"},
        {R"({"stacmd":"staconfig nrfen"})", R"({"starsp":true,"nrfen":false})"},
        {R"({"stacmd":"staconfig nrfen","setValue":true})", R"({"starsp":true})"},
        {R"({"stacmd":"staconfig nrfen"})", R"({"starsp":true,"nrfen":true})"},
        {R"({"stacmd":"staconfig AutoPowerOff","setValue":false})", R"({"starsp":true})"},
        {R"({"stacmd":"sensorstatus -version"})", R"({"starsp":true,"version":"1.1"})"},
        {R"({"stacmd":"staconfig AutoPowerOffSecond"})", R"({"starsp":true,"AutoPowerOffSecond":300})"},
        {R"({"stacmd":"sensormixalgconfig FusionMode"})", R"({"starsp":true,"FusionMode":"9-Axis"})"},
        {R"({"stacmd":"sensormixalgconfig FusionFreqHz"})", R"({"starsp":true,"FusionFreqHz":100})"},
        {R"({"stacmd":"sensormixalgconfig UploadFreqHz"})", R"({"starsp":true,"UploadFreqHz":100})"},
        {R"({"stacmd":"sensormixalgcaliconfig AccelBias_g"})",
         R"({"starsp":true,"AccelBias_g":[0.012,-0.008,0.021]})"},
        {R"({"stacmd":"sensormixalgcaliconfig MagTrueDip_deg"})", R"({"starsp":true,"MagTrueDip_deg":60})"},
        {R"({"stacmd":"nop"})", R"({"starsp":true})"},
        {R"({"stacmd":"fusion -imuselftest"})", R"({"starsp":true,"testPass":true})"},
        {R"({"stacmd":"fusion accelrawselftest"})", R"({"starsp":true,"testPass":true})"},
        {R"({"stacmd":"fusion accelselftest"})", R"({"starsp":true,"testPass":true})"},
        {R"({"stacmd":"fusion laccelselftest"})", R"({"starsp":true,"testPass":true})"},
        {R"({"stacmd":"fusion gyrorawselftest"})", R"({"starsp":true,"testPass":true})"},
        {R"({"stacmd":"fusion gyroselftest"})", R"({"starsp":true,"testPass":true})"},
        {R"({ "stacmd" : "staconfig sn" })", R"({"starsp":true,"sn":"14035a01"})"},
        {R"({"stacmd":"no such command"})", R"({"starsp":false})"},
        {R"({"stacmd":"staconfig sn","setValue":true})", R"({"starsp":false})"},
        {R"({"stacmd":"staconfig nrfen","setValue":7})", R"({"starsp":false})"},
    };
    SensorFixture s;
    for (const auto& [command, expected] : table) {
        const std::string text(command);
        const auto reply = s.reply(std::vector<uint8_t>(text.begin(), text.end()));
        EXPECT_EQ(std::string(reply.begin(), reply.end()), expected) << command;
    }
    // The remaining calibration queries answer with their own member.
    for (const char* item :
         {"CaliDate", "AccelScall", "GyroBias_deg", "GyroScall", "MagBias_mGauss", "MagScall"}) {
        const std::string text = std::string(R"({"stacmd":"sensormixalgcaliconfig )") + item + "\"}";
        const auto reply = s.reply(std::vector<uint8_t>(text.begin(), text.end()));
        const std::string prefix = std::string(R"({"starsp":true,")") + item + "\":";
        // Only the start of the answer is compared, since the values are not fixed here. The
        // prefix includes the closing quote and colon, so a longer member name would not match.
        EXPECT_EQ(std::string(reply.begin(), reply.end()).compare(0, prefix.size(), prefix), 0) << item;
    }
    // The table got 9-Axis for this same query, so the new answer shows that JSON reads the mode
    // set by the binary command.
    s.reply({0x09, 0x01});
    const std::string mode = R"({"stacmd":"sensormixalgconfig FusionMode"})";
    const auto reply = s.reply(std::vector<uint8_t>(mode.begin(), mode.end()));
    EXPECT_EQ(std::string(reply.begin(), reply.end()), R"({"starsp":true,"FusionMode":"6-Axis"})");
}

TEST(SensorCommands, IgnoringCommandsKeepsTheStreamGoing) {
    SensorFixture s;
    s.stream(100, 0);
    s.firmware->setResponsiveness(Responsiveness::IgnoreCommands);
    EXPECT_THAT(s.send({0x32}), IsEmpty());
    // 0x30 would normally stop the stream. Here it has no effect, and the ten frames counted below
    // depend on that.
    EXPECT_THAT(s.send({0x30}), IsEmpty());
    s.link.advance(100ms);
    EXPECT_EQ(s.frames().size(), 10u);

    s.firmware->setResponsiveness(Responsiveness::Silent);
    s.link.notes.clear();
    // Ten frames fall due in these 100 ms and none is delivered, yet they use up numbers 11 to 20.
    // The first frame after the fault is therefore 21.
    s.link.advance(100ms);
    EXPECT_THAT(s.link.notes, IsEmpty());
    EXPECT_THAT(s.send({0x32}), IsEmpty());

    s.firmware->clearFaults();
    s.link.advance(10ms);
    ASSERT_EQ(s.frames().size(), 1u);
    EXPECT_EQ(frameNumber(s.frames()[0]), 21u);  // numbers went on while silent
    EXPECT_THAT(s.reply({0x32}), ElementsAre(0x33, 0x0B));
}

}  // namespace
}  // namespace trelvano::ble::sim::test
