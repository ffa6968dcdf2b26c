/*
 * Holds the JSON command lists of the production test and decides whether a notification line is a
 * JSON reply and whether that reply passes. A caller copies one of the sets, sends its commands in
 * order, passes each incoming line through jsonReplyText and gives the text to replyPasses with
 * the record it belongs to. The sets are shared and constant, so results are kept in the caller's
 * copy.
 */
#include "commands/production_commands.h"

#include <algorithm>

#include "commands/command_panel.h"

namespace {

// The two flags are checkReply and passed; a record starts as not passed, so a command without a
// reply counts as failed.
TestRecord expect(const char* command, const char* reply) { return {command, reply, true, false}; }
// Passes on any JSON reply.
TestRecord anyReply(const char* command) { return {command, "", false, false}; }
// Passes only on a reply that contains "testPass":true.
TestRecord selfTest(const char* command) { return {command, "", true, false}; }

const char* const kSerialNumber = R"({"stacmd":"staconfig sn"})";  // every sensor answers its own
// Shared by several sets, so a change to the expected text here applies to each of them.
const TestRecord kNrfEnabled = expect(R"({"stacmd":"staconfig nrfen"})", R"({"starsp":true,"nrfen":true})");
const TestRecord kNrfDisabled = expect(R"({"stacmd":"staconfig nrfen"})", R"({"starsp":true,"nrfen":false})");
const TestRecord kNoAutoPowerOff =
    expect(R"({"stacmd":"staconfig AutoPowerOff"})", R"({"starsp":true,"AutoPowerOff":false})");
const TestRecord kAutoPowerOffSecond =
    expect(R"({"stacmd":"staconfig AutoPowerOffSecond"})", R"({"starsp":true,"AutoPowerOffSecond":300})");

}  // namespace

const std::vector<TestRecord>& queryPrepareSet() {
    // Built on the first call from the constants above. That call must not come from the
    // initialiser of a global in another file, which could run before these constants exist.
    static const std::vector<TestRecord> set = {anyReply(kSerialNumber), kNrfEnabled, kNoAutoPowerOff,
                                                kAutoPowerOffSecond};
    return set;
}

const std::vector<TestRecord>& loadPrepareSet() {
    // The writes come before the reads, so the last two rows check the values the sensor reports
    // after the change, not just that it accepted the command.
    static const std::vector<TestRecord> set = {
        expect(R"({"stacmd":"staconfig nrfen","setValue":true})", R"({"starsp":true})"),
        expect(R"({"stacmd":"staconfig AutoPowerOff","setValue":false})", R"({"starsp":true})"),
        kNrfEnabled,
        kNoAutoPowerOff,
    };
    return set;
}

const std::vector<TestRecord>& unloadPrepareSet() {
    static const std::vector<TestRecord> set = {
        expect(R"({"stacmd":"staconfig nrfen","setValue":false})", R"({"starsp":true})"),
        kNrfDisabled,
    };
    return set;
}

const std::vector<TestRecord>& productTestSet() {
    // The order matters: fusion is suspended before the self-tests and started again by the last
    // row, so a run stopped in between leaves the start command unsent.
    static const std::vector<TestRecord> set = {
        anyReply(kSerialNumber),
        expect(R"({"stacmd":"sensorstatus -version"})", R"({"starsp":true,"version":"1.1"})"),
        kAutoPowerOffSecond,
        expect(R"({"stacmd":"sensormixalgconfig FusionMode"})", R"({"starsp":true,"FusionMode":"9-Axis"})"),
        expect(R"({"stacmd":"sensormixalgconfig FusionFreqHz"})", R"({"starsp":true,"FusionFreqHz":100})"),
        expect(R"({"stacmd":"sensormixalgconfig UploadFreqHz"})", R"({"starsp":true,"UploadFreqHz":100})"),
        anyReply(R"({"stacmd":"sensormixalgcaliconfig CaliDate"})"),
        anyReply(R"({"stacmd":"sensormixalgcaliconfig AccelBias_g"})"),
        anyReply(R"({"stacmd":"sensormixalgcaliconfig AccelScall"})"),
        anyReply(R"({"stacmd":"sensormixalgcaliconfig GyroBias_deg"})"),
        anyReply(R"({"stacmd":"sensormixalgcaliconfig GyroScall"})"),
        anyReply(R"({"stacmd":"sensormixalgcaliconfig MagBias_mGauss"})"),
        anyReply(R"({"stacmd":"sensormixalgcaliconfig MagScall"})"),
        anyReply(R"({"stacmd":"sensormixalgcaliconfig MagTrueDip_deg"})"),
        expect(R"({"stacmd":"fusion -suspend"})", R"({"starsp":true,"fusion":"Suspend"})"),
        selfTest(R"({"stacmd":"fusion -imuselftest"})"),
        anyReply(R"({"stacmd":"nop"})"),
        selfTest(R"({"stacmd":"fusion accelrawselftest"})"),
        selfTest(R"({"stacmd":"fusion accelselftest"})"),
        selfTest(R"({"stacmd":"fusion laccelselftest"})"),
        selfTest(R"({"stacmd":"fusion gyrorawselftest"})"),
        selfTest(R"({"stacmd":"fusion gyroselftest"})"),
        expect(R"({"stacmd":"fusion -start"})", R"({"starsp":true,"fusion":"Running"})"),
    };
    return set;
}

bool replyPasses(const TestRecord& record, const QString& reply) {
    // The comparison is on text, not on parsed JSON: a blank after a colon or another order of
    // keys fails it. The "testPass":true search applies to checked records of either kind, so it
    // also passes one whose expected text differs.
    return !record.checkReply || reply.toUtf8().toStdString() == record.expectedReply ||
           reply.contains(QLatin1String(R"("testPass":true)"));
}

bool jsonReplyText(const QString& line, QString* text) {
    const ReplyBytes reply = replyBytes(line);
    const std::uint8_t* bytes = reply.bytes.data();
    // The count is tested first because it is unsigned: with 0 bytes, count - 1 would wrap and
    // index far outside the array.
    if (reply.count < 2 || bytes[0] != '{' || bytes[1] != '"' || bytes[reply.count - 1] != '}') return false;
    // Without a zero byte find returns the end of the received bytes and the whole reply is taken.
    // With one inside, the text stops there and lacks the closing brace.
    const std::uint8_t* end = std::find(bytes, bytes + reply.count, 0);
    *text = QString::fromLocal8Bit(reinterpret_cast<const char*>(bytes), static_cast<int>(end - bytes));
    return true;
}
