// The production test's JSON commands: the four command sets, how a reply is judged, and which
// notification lines are JSON replies.
#pragma once

#include <QString>
#include <string>
#include <vector>

// One command of a test.
struct TestRecord {
    std::string command;        // the JSON text sent to the sensor
    std::string expectedReply;  // what the reply must equal when checkReply is set
    bool checkReply = true;
    bool passed = false;  // the result of the last reply received for this command
};

// Reads what the production preparation set up.
const std::vector<TestRecord>& queryPrepareSet();
// Sets the sensor up for production and reads the settings back.
const std::vector<TestRecord>& loadPrepareSet();
// Takes the production set-up back and reads the setting back.
const std::vector<TestRecord>& unloadPrepareSet();
// The test of a finished sensor: identity, settings, calibration values and the self-tests.
const std::vector<TestRecord>& productTestSet();

// A reply passes when the record does not check it, when it equals the expected text byte for
// byte, or when it contains "testPass":true.
bool replyPasses(const TestRecord& record, const QString& reply);

// The JSON text of a notification line: its bytes (at most 256) when they begin with '{' and a
// double quote and end with '}', read up to the first zero byte; false for any other line.
bool jsonReplyText(const QString& line, QString* text);
