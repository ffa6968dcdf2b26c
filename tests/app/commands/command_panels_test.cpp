// The sensor's command panels in a device tab on a simulated sensor: the bytes each panel
// writes, the replies the sensor sends back and what the panels show of them.
#include <gtest/gtest.h>
#include <trelvano/ble/sim.h>
#include <trelvano/ble/sim_sensor.h>

#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <map>

#include "../../sdk/sdk_test_support.h"
#include "commands/startrecordwidget.h"
#include "device_tab_support.h"

namespace trelvano::app::test {
namespace {

namespace sim = ble::sim;
using Bytes = std::vector<std::uint8_t>;
using Fields = std::vector<std::pair<const char*, QString>>;  // line edit, its text

// Looks a line edit up by object name. A wrong name is recorded as a failure here, so the output
// says which field was missing.
QLineEdit* field(QWidget* panel, const char* name) {
    auto* found = panel->findChild<QLineEdit*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

void choose(QWidget* panel, const char* combo, int index) {
    panel->findChild<QComboBox*>(QLatin1String(combo))->setCurrentIndex(index);
}

// Sends key presses instead of calling setText, because only typed input passes through a line
// edit's validator. Typing 70000 thus ends as 7000, the last zero being refused.
void type(QWidget* panel, const char* name, const QString& text) {
    QLineEdit* edit = field(panel, name);
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Compares only the listed fields, and their text exactly, trailing spaces included. A mismatch
// returns false without recording a failure, so the function can be polled by waitFor.
bool fieldsShow(QWidget* panel, const Fields& fields) {
    for (const auto& [name, text] : fields) {
        if (field(panel, name)->text() != text) {
            return false;
        }
    }
    return true;
}

// Several lines in one delivery test which of them counts: after "04 01 " and "04 00 " the LED
// panel must show the later one. Lines such as "0" or "4" must leave the raw field as it was.
struct ReplyCase {
    QStringList lines;  // handed to every panel in one delivery
    // Multi-byte numbers are expected low byte first: 01 02 03 04 after the leading 02 of the
    // firmware reply shows as 0x04030201.
    Fields fields;      // what this panel shows afterwards
};

// One click on a panel's send button. The test runs setUp, clicks, compares the written bytes with
// command, waits for the sensor's own reply, then hands in the extra replies one by one.
struct PanelCase {
    const char* name;  // for the trace
    const char* panel;
    // Null leaves the panel as it is, including what earlier rows chose or typed there.
    std::function<void(QWidget*)> setUp;
    // With recordName set, this holds just the four bytes in front of the name.
    Bytes command;            // written to characteristic 0 of the sensor service
    bool recordName = false;  // the command goes on with the twelve characters of LE_filename_tx
    Fields afterSensorReply;  // empty: the sensor does not answer
    std::vector<ReplyCase> replies;
};

// Has to stay above kCases, whose rows copy it during static initialisation, which follows the
// order of definition within a file. The double space belongs to the expected text.
const QString kSuccess = QStringLiteral("0x01  - success");

// In order: each row runs on the sensor as the rows before left it.
const std::vector<PanelCase> kCases = {
    {"firmware information",
     "reqfwwidget_instance",
     nullptr,
     {0x01},
     false,
     {{"LE_flash", "16 MB"}, {"LE_alg", "2 - 9-Axis Mode"}},
     {{{"02 01 02 03 04 05 06 07 08 08 0a 0b 0c 0d 02 64 "},
       {{"LE_raw_rx", "02 01 02 03 04 05 06 07 08 08 0a 0b 0c 0d 02 64 "},
        {"LE_fwversion", "0x04030201"},
        {"LE_sn", "0x08070605"},
        {"LE_flash", "8 MB"},
        {"LE_blever", "0x0d0c0b0a"},
        {"LE_alg", "2 - 9-Axis Mode"},
        {"LE_battery", "100%"}}},
      {{"02 11 00 00 00 00 00 00 00 01 00 00 00 00 00 05 "},  // no fusion mode: LE_alg stays
       {{"LE_fwversion", "0x00000011"},
        {"LE_flash", "1 MB"},
        {"LE_alg", "2 - 9-Axis Mode"},
        {"LE_battery", "5%"}}},
      {{"02 22 00 00 00 00 00 00 00 00 00 00 00 00 01 "},  // 15 bytes: the raw line only
       {{"LE_raw_rx", "02 22 00 00 00 00 00 00 00 00 00 00 00 00 01 "}, {"LE_fwversion", "0x00000011"}}}}},
    {"LED defaults",
     "ledblinkwidget_instance",
     nullptr,
     {0x03, 0x04, 0xB8, 0x0B},
     false,
     {{"LE_tx", "03 04 B8 0B "}, {"LE_raw_rx", "04 01 "}, {"LE_status", "1"}},
     {{{"04 01 ", "04 00 "}, {{"LE_raw_rx", "04 00 "}, {"LE_status", "0"}}},
      {{"", "0", "4"}, {{"LE_raw_rx", "04 00 "}}}}},
    {"LED longest blink",
     "ledblinkwidget_instance",
     [](QWidget* panel) {
         // Changes the second command byte from the default 0x04 to 0x08. The choice stays in the
         // box, so the next two LED rows expect 0x08 without choosing it again.
         choose(panel, "CBX_blinkFreq", 1);
         // The largest duration two bytes can carry, 0xFFFF. They go out low byte first, as 7000 =
         // 0x1B58 shows further down with 58 1B.
         type(panel, "LE_blinkMs", "65535");
     },
     {0x03, 0x08, 0xFF, 0xFF},
     false,
     {{"LE_status", "1"}},
     {}},
    {"LED duration past 65535 is refused while typing",
     "ledblinkwidget_instance",
     [](QWidget* panel) { type(panel, "LE_blinkMs", "70000"); },
     {0x03, 0x08, 0x58, 0x1B},
     false,
     {{"LE_blinkMs", "7000"}},
     {}},
    {"LED without duration",
     "ledblinkwidget_instance",
     [](QWidget* panel) { type(panel, "LE_blinkMs", ""); },
     {0x03, 0x08, 0x00, 0x00},
     false,
     {{"LE_status", "1"}},
     {}},
    {"calibration start, typed command replaced",
     "magcaliwidget_instance",
     [](QWidget* panel) { field(panel, "LE_tx")->setText("AA"); },
     {0x07, 0x01},
     false,
     {{"LE_tx", "07 01 "}, {"LE_status", "1"}},
     {}},
    {"fusion defaults",
     "fusionalgwidget_instance",
     nullptr,
     {0x09, 0x02},
     false,
     {{"LE_status", "1"}},
     {{{"0a 02 "}, {{"LE_raw_rx", "0a 02 "}, {"LE_status", "2"}}}}},
    {"fusion six-axis",
     "fusionalgwidget_instance",
     [](QWidget* panel) { choose(panel, "CBX_cmd", 1); },
     {0x09, 0x01},
     false,
     {{"LE_status", "1"}},
     {}},
    {"recording defaults",
     "startrecordwidget_instance",
     nullptr,
     {0x20, 0x64, 0x1E, 0x00},
     true,
     {{"LE_status", kSuccess}},
     {{{"21 02 "}, {{"LE_raw_rx", "21 02 "}, {"LE_status", kSuccess}}}}},
    {"recording already running",
     "startrecordwidget_instance",
     [](QWidget* panel) {
         // Sends 0x01 in place of the default 0x64, and the two recording rows that follow rely on
         // the choice staying. The recording started by the row before is still running, which is
         // why the sensor answers with a failure.
         choose(panel, "CBX_frameRate", 9);
         type(panel, "LE_storeDuration", "65535");
     },
     {0x20, 0x01, 0xFF, 0xFF},
     true,
     {{"LE_status", "0xff  - fail, already in record status"}},
     {}},
    {"recording duration normalised",
     "startrecordwidget_instance",
     [](QWidget* panel) { type(panel, "LE_storeDuration", "00030"); },
     {0x20, 0x01, 0x1E, 0x00},
     true,
     {{"LE_storeDuration", "30"}},
     {}},
    {"recording without duration",
     "startrecordwidget_instance",
     [](QWidget* panel) { type(panel, "LE_storeDuration", ""); },
     {0x20, 0x01, 0x00, 0x00},
     true,
     {{"LE_storeDuration", "0"}},
     {}},
    {"recording stop",
     "stoprecordwidget_instance",
     nullptr,
     {0x22},
     false,
     {{"LE_raw_rx", "23 01 "}, {"LE_status", kSuccess}},
     {{{"23 02 "}, {{"LE_raw_rx", "23 02 "}, {"LE_status", kSuccess}}}}},
    {"upload stop",
     "stopuploadrecordwidget_instance",
     nullptr,
     {0x28},
     false,
     {{"LE_raw_rx", "29 01 "}, {"LE_status", kSuccess}},
     {}},
    {"real-time stop",
     "stoprttranswidget_instance",
     nullptr,
     {0x30},
     false,
     {{"LE_raw_rx", "31 01 "}, {"LE_status", kSuccess}},
     {}},
    {"real-time stop, field cleared",
     "stoprttranswidget_instance",
     [](QWidget* panel) { field(panel, "LE_tx")->clear(); },
     {0x00},
     false,
     {},
     {}},
    {"power no operation",
     "poweroffwidget_instance",
     [](QWidget* panel) { choose(panel, "CBX_cmd", 0); },
     {0x05, 0x00},
     false,
     {{"LE_raw_rx", "06 01 "}, {"LE_status", kSuccess}},
     {{{"06 02 "}, {{"LE_raw_rx", "06 02 "}, {"LE_status", kSuccess}}}}},
    {"power off",
     "poweroffwidget_instance",
     [](QWidget* panel) { choose(panel, "CBX_cmd", 1); },
     {0x05, 0x01},
     false,
     {{"LE_status", kSuccess}},
     {}},
};

// The panels whose raw reply line is watched for stray replies. A panel used in kCases must be
// listed here too, or before.at(c.panel) throws.
const char* const kPanels[] = {
    "reqfwwidget_instance",      "ledblinkwidget_instance",         "poweroffwidget_instance",
    "magcaliwidget_instance",    "fusionalgwidget_instance",        "startrecordwidget_instance",
    "stoprecordwidget_instance", "stopuploadrecordwidget_instance", "stoprttranswidget_instance"};

// Takes a snapshot of the raw reply line of each listed panel. The keys are std::string so that
// snapshots compare by name and not by pointer.
std::map<std::string, QString> rawLines(QWidget& tab) {
    std::map<std::string, QString> lines;
    for (const char* name : kPanels) {
        lines[name] = field(tab.findChild<QWidget*>(name), "LE_raw_rx")->text();
    }
    return lines;
}

// Returns the bytes of the one write made since clearWrites, after checking that it went to the
// command characteristic. With no write the count check fails and the result is empty.
Bytes sensorWrites() {
    Bytes last;
    int count = 0;
    for (const sim::WriteRecord& record : sim::world().writes()) {
        EXPECT_EQ(record.charUuid, sim::kCommandChar);
        last = record.data;
        ++count;
    }
    EXPECT_EQ(count, 1) << "writes for one click";
    return last;
}

// One sensor and one tab serve all rows, so both carry their state from row to row; moving or
// removing a row can change what later ones see.
TEST(CommandPanels, CommandsRepliesAndStatusTexts) {
    sdk::test::freshWorld();
    const int row = connectSensor("Sensor_01");
    auto tab = openTab(row);
    BleFeatureWidget* host = notifyPanel(*tab);

    for (const PanelCase& c : kCases) {
        SCOPED_TRACE(c.name);
        QWidget* panel = tab->findChild<QWidget*>(c.panel);
        ASSERT_NE(panel, nullptr);
        if (c.setUp) {
            c.setUp(panel);
        }
        // Taken before the click, since the reply may arrive at any time after it.
        const std::map<std::string, QString> before = rawLines(*tab);
        // Drops the writes of connecting, opening the tab and earlier rows, so that sensorWrites
        // counts this click alone.
        sim::world().clearWrites();
        panel->findChild<QPushButton*>(QStringLiteral("PB_tx"))->click();
        advanceClock(std::chrono::milliseconds(1));

        // The command field shows what was written.
        const Bytes written = sensorWrites();
        // The firmware panel names its command field differently, though it is a line edit as
        // well. Wrapping the literal in std::string compares the characters; two char pointers
        // would compare addresses.
        const QString commandText =
            field(panel, c.panel == std::string("reqfwwidget_instance") ? "TE_tx" : "LE_tx")->text();
        EXPECT_EQ(bytesOf(commandText), written) << commandText.toStdString();
        // A copy to cut down: the record name is checked and removed from it, while the full bytes
        // stay in written.
        Bytes command = written;
        if (c.recordName) {
            // The name depends on the time of the click, so the table cannot hold it. It is
            // compared with the panel's field and must read as a real date and time.
            const QString name = field(panel, "LE_filename_tx")->text();
            // Four command bytes and twelve of name. The check must stop the test here, as the
            // next line reads bytes 4 to 15.
            ASSERT_EQ(command.size(), 16u);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(command.data()) + 4, 12), name.toLatin1());
            EXPECT_TRUE(QDateTime::fromString(name, QStringLiteral("yyMMddhhmmss")).isValid())
                << name.toStdString();
            command.resize(4);
        }
        EXPECT_EQ(command, c.command);
        panel->findChild<QPushButton*>(QStringLiteral("PB_copy_tx"))->click();
        EXPECT_EQ(QApplication::clipboard()->text(), commandText);

        if (!c.afterSensorReply.empty()) {
            EXPECT_TRUE(waitFor([&] { return fieldsShow(panel, c.afterSensorReply); }));
            // No other panel took the reply.
            std::map<std::string, QString> after = rawLines(*tab);
            // Puts this panel's old line back into the new snapshot, so that the comparison covers
            // just the other panels.
            after[c.panel] = before.at(c.panel);
            EXPECT_EQ(after, before);
        }
        for (const ReplyCase& reply : c.replies) {
            // Enters at the host's signal, past the sensor, so that replies such as a 15-byte
            // firmware line can be tried.
            emit host->rxNewFrameList(reply.lines);
            EXPECT_TRUE(waitFor([&] { return fieldsShow(panel, reply.fields); }))
                << reply.lines.join('|').toStdString();
        }
    }
}

// The hour 15 must stay 15, where a twelve-hour clock would give 03, and single digits are padded:
// 9 March, 15:04:05 becomes 0309 and 150405.
TEST(CommandPanels, RecordNamesCountHoursToTwentyThree) {
    EXPECT_EQ(recordNameAt(QDateTime(QDate(2024, 3, 9), QTime(15, 4, 5))), QStringLiteral("240309150405"));
}

}  // namespace
}  // namespace trelvano::app::test
