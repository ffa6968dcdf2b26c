// The command language run directly through QRX_SDK_processUserCmd.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sdk_test_support.h"

namespace trelvano::sdk::test {
namespace {

using ble::sim::Fault;
using Bytes = std::vector<uint8_t>;

void quietConnChange(void*, uint8_t) {}

// Rows fill the fields by position, so moving a field or adding one in the middle shifts the
// meaning of the rows below. A row may stop early; the fields it leaves out keep their defaults,
// so a row that lists no scans demands that none ran.
struct CommandCase {
    // Also becomes the suffix of the generated test name, so it must be unique and hold no blanks
    // or punctuation.
    const char* name;
    // A std::string rather than a char pointer, so that a NUL can sit inside: "notify
    // Nobody\0scan" is 13 characters, the NUL and 4 more, 18 in all.
    std::string command;
    // Not just 0 or -1: disconnecting Sensor_03 while it is not open expects 2, its index in the
    // table, and notify with an unknown name expects 255. A failed connect at index 0 expects -1,
    // as 0 would read as success.
    int result;
    std::vector<int> scans = {};     // scan times the command ran
    // One inner vector for one write: {} demands that nothing was written, {Bytes{}} a single
    // write of no bytes.
    std::vector<Bytes> writes = {};  // what reached the sensors' command characteristic
    std::string printed = "";        // a text the command prints, if any
    bool sensor1Open = false;        // Sensor_01 (index 0) is connected first
    std::function<void(ble::sim::World&)> prepare = {};
    std::function<void()> check = {};
};

// gtest finds this by argument-dependent lookup and shows the row's name in messages instead of a
// dump of the struct's bytes.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class SdkCommandLanguageTest : public testing::TestWithParam<CommandCase> {};

TEST_P(SdkCommandLanguageTest, RunsTheCommand) {
    const CommandCase& c = GetParam();
    ble::sim::World& world = freshWorld();
    // The scan comes first because the commands look devices up in the table it fills: Sensor_01
    // at index 0, Sensor_02 at 1, Sensor_03 at 2.
    captureStdout([] { ASSERT_EQ(QRX_SDK_ScanDevice(1000), 0); });
    if (c.sensor1Open) captureStdout([] { ASSERT_EQ(QRX_SDK_ConnectDeviceByIndex(0, quietConnChange), 0); });
    // Runs after the connect, so that a fault set here meets only the command under test.
    if (c.prepare) c.prepare(world);
    // Scans logged during the set-up are left out of the comparison: "scan 500" after the 1000 ms
    // scan leaves the tail {500}.
    const size_t scansBefore = world.scans().size();

    int result = 0;
    const std::string out = captureStdout(
        [&] { result = QRX_SDK_processUserCmd(c.command.data(), static_cast<int>(c.command.size())); });
    EXPECT_EQ(result, c.result);
    const std::vector<int> scans = world.scans();
    EXPECT_EQ(std::vector<int>(scans.begin() + scansBefore, scans.end()), c.scans);
    std::vector<Bytes> writes;
    // The whole log is compared, with no offset as for the scans, so the set-up must not write.
    // Only Sensor_01 is accepted as the target; a row that writes to another sensor would need its
    // address as a field.
    for (const ble::sim::WriteRecord& write : world.writes()) {
        EXPECT_EQ(write.deviceId, "hci0-C4:7F:0E:21:5A:01");
        EXPECT_EQ(write.serviceUuid, 0x000A);
        EXPECT_EQ(write.charUuid, 0x000C);
        writes.push_back(write.data);
    }
    EXPECT_EQ(writes, c.writes);
    EXPECT_THAT(out, testing::HasSubstr(c.printed));
    if (c.check) c.check();
}

// The index goes into the message because a failure reports this helper's line, not that of the
// row.
void expectConnected(int index, int connected) { EXPECT_EQ(tableEntry(index).connected, connected) << index; }

INSTANTIATE_TEST_SUITE_P(
    SdkCommands, SdkCommandLanguageTest,
    testing::Values(
        CommandCase{"ScanAlone", "scan", 0, {2000}, {}},
        CommandCase{"ScanWithTime", "scan 500", 0, {500}, {}},
        CommandCase{"ScanWithSignAndTrailingText", "scan +750ms", 0, {750}, {}},
        CommandCase{"ScanUnreadable", "scan abc", 0, {2000}, {}, "Invalid_argument\n"},
        CommandCase{"ScanOutOfRange", "scan 99999999999", 0, {2000}, {}, "Out of range\n"},
        CommandCase{"ScanZero", "scan 0", 0, {2000}, {}},
        CommandCase{"ScanNegativeIsRefused", "scan -5", -1, {}, {}},
        CommandCase{"ScanOfAMinute", "scan 60000", 0, {60000}, {}},
        CommandCase{"ScanLongerThanAMinuteIsRefused", "scan 60001", -1, {}, {}},
        CommandCase{"ScanOfDaysIsRefused", "scan 2147483647", -1, {}, {}},
        CommandCase{"ScanWithCrLfIsUnknown", "scan\r\n", -1, {}, {}}, CommandCase{"Empty", "", -1, {}, {}},
        CommandCase{"OnlyBlanks", "   ", -1, {}, {}}, CommandCase{"Unknown", "bogus Sensor_01", -1, {}, {}},
        CommandCase{"TextEndsAtNul", std::string("notify Nobody\0scan", 18), 255, {}, {}},
        CommandCase{"UpperCaseIsUnknown",
                    "CONNECT Sensor_01",
                    -1,
                    {},
                    {},
                    "",
                    false,
                    {},
                    [] { expectConnected(0, 0); }},
        CommandCase{"ConnectWithoutName", "connect", -1, {}, {}},
        CommandCase{"ConnectUnknownName", "connect Nobody", -1, {}, {}},
        CommandCase{"ConnectTwoBlanks",
                    "connect  Sensor_02",
                    0,
                    {},
                    {},
                    "Device connect Sensor_02",
                    false,
                    {},
                    [] { expectConnected(1, 1); }},
        CommandCase{"ConnectByPrefix",
                    "connect Sensor",
                    0,
                    {},
                    {},
                    "",
                    false,
                    {},
                    [] {
                        // "Sensor" begins the names of several devices; the entry at index 0 wins.
                        expectConnected(0, 1);
                        // Without this check, a command that opened every match would pass as
                        // well.
                        expectConnected(1, 0);
                    }},
        CommandCase{
            "ConnectFailureAnswersIndex",
            "connect Sensor_02",
            1,
            {},
            {},
            "打开设备失败！",
            false,
            [](ble::sim::World& world) { world.setFault("hci0-C4:7F:0E:21:5A:02", Fault::Open, true); }},
        CommandCase{
            "ConnectFailureAtIndexZeroIsNotSuccess",
            "connect Sensor_01",
            -1,
            {},
            {},
            "",
            false,
            [](ble::sim::World& world) { world.setFault("hci0-C4:7F:0E:21:5A:01", Fault::Open, true); }},
        CommandCase{"DisconnectWithoutName", "disconnect", -1, {}, {}},
        CommandCase{"DisconnectNotOpen", "disconnect Sensor_03", 2, {}, {}},
        CommandCase{"Disconnect",
                    "disconnect Sensor_01",
                    0,
                    {},
                    {},
                    "Device disconnect Sensor_01",
                    true,
                    {},
                    [] { expectConnected(0, 0); }},
        CommandCase{"NotifyWithoutName", "notify", -1, {}, {}},
        CommandCase{"NotifyUnknownName", "notify Nobody", 255, {}, {}},
        CommandCase{"NotifyNotOpen", "notify Sensor_02", 1, {}, {}, "打开订阅失败！"},
        CommandCase{"Notify",
                    "notify Sensor_01",
                    0,
                    {},
                    {},
                    "QRX_SDK_registBleNotify bleIndex: 0 ",
                    true,
                    {},
                    [] { EXPECT_EQ(tableEntry(0).notifyRegistered, 1); }},
        CommandCase{"SendWithoutName", "send", -1, {}, {}},
        CommandCase{"Send",
                    "send Sensor_01 2d 64 1d 08",
                    0,
                    {},
                    {{0x2D, 0x64, 0x1D, 0x08}},
                    "WriteBuff:\r\n2d 64 1d 08 \r\n",
                    true},
        CommandCase{
            "SendSkipsUnreadableByte", "send Sensor_01 zz 01", 0, {}, {{0x01}}, "Invalid_argument\n", true},
        CommandCase{"SendHexForms",
                    "send Sensor_01 0x1F +2 -1 1ff 7q",
                    0,
                    {},
                    {{0x1F, 0x02, 0xFF, 0xFF, 0x07}},
                    "",
                    true},
        CommandCase{
            "SendOutOfRangeByte", "send Sensor_01 123456789ab 05", 0, {}, {{0x05}}, "Out of range\n", true},
        CommandCase{"SendNoBytes", "send Sensor_01", 0, {}, {Bytes{}}, "WriteBuff:\r\n\r\n", true},
        CommandCase{"SendUnknownName", "send Nobody 01", 0, {}, {}, "", true},
        CommandCase{"SendFailedWriteAnswersZero", "send Sensor_02 01", 0, {}, {}, "写入特征值失败！", true}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// Kept out of the table because a std::string hands over a non-null pointer even when empty; the
// row "Empty" covers length 0 with such a pointer.
TEST(SdkCommandLanguage, NullCommandIsRefused) { EXPECT_EQ(QRX_SDK_processUserCmd(nullptr, 0), -1); }

}  // namespace
}  // namespace trelvano::sdk::test
