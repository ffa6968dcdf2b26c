// The record upload panel of a device tab on a simulated sensor: the upload reply and the
// decoding of every record frame of a stored recording, recorded to CSV.
#include <gmock/gmock.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cerrno>

#include "data_panel_fixture.h"
#include "file_size_limit.h"

namespace trelvano::app::test {
namespace {

using namespace std::chrono_literals;
namespace sim = ble::sim;

using Fields = std::vector<std::pair<const char*, QString>>;

// The helpers find widgets by object name beneath panel, which is null until SetUp has run; the
// base SetUp goes first because the lookup starts from its tab.
class UploadPanelTest : public DataPanelTest {
protected:
    void SetUp() override {
        DataPanelTest::SetUp();
        panel = control(tab.get(), QStringLiteral("uploadrecordwidget_instance"));
    }

    void click(const char* button) { control<QPushButton>(panel, QLatin1String(button))->click(); }
    QString text(const char* field) { return control<QLineEdit>(panel, QLatin1String(field))->text(); }
    // Stops at the first field that differs and reports no failure itself, which lets waitFor poll
    // it while the panel is still filling.
    bool shows(const Fields& fields) {
        for (const auto& [field, value] : fields) {
            if (text(field) != value) return false;
        }
        return true;
    }

    QWidget* panel = nullptr;
};

TEST_F(UploadPanelTest, DecodesEveryRecordFrameOfTheStoredRecording) {
    // Two seconds at 100 Hz of the motion-capture groups, named 240305140709.
    writeCommand(row, {0x2D, 100, 0x1D, 0x08});
    // The stream ends before the clock moves, but its group mask also serves the recording: 0x1D
    // then 0x08, low byte first, is the 0x081D checked in the CSV header and the check boxes
    // below.
    writeCommand(row, {0x30});
    // 100 is the rate, 2 the seconds and the twelve characters the name: 100 x 2 gives the 200
    // stored frames.
    writeCommand(row, {0x20, 100, 2, 0, '2', '4', '0', '3', '0', '5', '1', '4', '0', '7', '0', '9'});
    advanceClock(2500ms);
    ASSERT_EQ(firmware->status().storedFrames, 200u);

    firmware->setFaultEvery(sim::FrameFault::Join, 4);
    // Recording is switched on ahead of the upload request; otherwise the first frames could miss
    // the CSV.
    click("PB_startRecord");
    EXPECT_EQ(text("LE_tx"), QStringLiteral("24"));
    click("PB_tx");
    advanceClock(1500ms);
    sync();
    // LE_fn reads 200 once the panel has handled the last frame. Ending the recording sooner could
    // leave rows out.
    ASSERT_TRUE(waitFor([&] { return text("LE_fn") == QStringLiteral("200"); }));
    click("PB_endRecord");

    EXPECT_TRUE(shows({{"LE_status", QStringLiteral("0x01  - success")},
                       {"LE_filename_rx", QStringLiteral("32 34 30 33 30 35 31 34 30 37 30 39 ")},
                       {"LE_filenameStr_rx", QStringLiteral("240305140709")},
                       {"LE_frameRate_rx", QStringLiteral("100")},
                       {"LE_startFN_rx", QStringLiteral("1")},
                       {"LE_endFN_rx", QStringLiteral("200")},
                       {"LE_frameCount_rx", QStringLiteral("200")}}));

    // Every frame arrived, some joined in one notification, and was decoded: none is listed as
    // lost and the recording holds each one, the frame that opened it first.
    const std::vector<Frame> sent = frames(0x27);
    ASSERT_EQ(sent.size(), 200u);
    int joined = 0;
    // Adds one for a line that holds more than one record frame, however many are in it. Without
    // this count the test could pass on frames that arrived one by one.
    for (const QString& line : lines->lines()) joined += framesIn({line}, 0x27).size() > 1;
    EXPECT_GE(joined, 20);
    EXPECT_EQ(control<QPlainTextEdit>(panel, QStringLiteral("TE_lostFrame"))->toPlainText(), QString());
    const QStringList files = csvFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].endsWith(QStringLiteral("_240305140709.csv"))) << files[0].toStdString();
    const std::vector<std::string> csv = csvLines(files[0]);
    ASSERT_EQ(csv.size(), 201u);  // the header and the frames 1 to 200
    EXPECT_EQ(csv[0], csvHeader(0x081D));
    for (std::size_t r = 1; r < csv.size(); ++r) {
        const std::string& row = csv[r];
        // The first column is the time, which the expected row lacks, so the comparison starts
        // after the first comma. Row r pairs with sent[r - 1] because csv[0] is the header.
        EXPECT_EQ(row.substr(row.find(',') + 1), csvRowWithoutTime(sent[r - 1])) << r;
    }

    // The fields show the last frame.
    for (int bit = 0; bit < 13; ++bit) {
        SCOPED_TRACE(kGroups[bit]);
        EXPECT_EQ(control<QLineEdit>(panel, fieldName(bit))->text(), fieldText(sent.back(), bit));
        // 0x081D has bits 0, 2, 3, 4 and 11 set, so those five boxes are checked and the other
        // eight are not.
        EXPECT_EQ(control<QCheckBox>(panel, QStringLiteral("CBX_") + kGroups[bit])->isChecked(),
                  (0x081D >> bit) & 1u);
    }

    // No recording: the name, rate and frame numbers stay; clearing empties the reply's fields.
    emit host->rxNewFrameList({lineOf({0x25, 0x00})});
    EXPECT_TRUE(waitFor([&] {
        return shows({{"LE_status", QStringLiteral(" - No file")},
                      {"LE_filenameStr_rx", QStringLiteral("240305140709")}});
    }));
    click("PB_cleartx");
    for (const char* field : {"LE_status", "LE_raw_rx_L", "LE_filename_rx", "LE_filenameStr_rx",
                              "LE_frameRate_rx", "LE_startFN_rx", "LE_endFN_rx", "LE_frameCount_rx"}) {
        EXPECT_EQ(text(field), QString()) << field;
    }
}

TEST_F(UploadPanelTest, TheLastRowsReachTheDiskSoonAfterTheUploadEnds) {
    writeCommand(row, {0x2D, 100, 0x1D, 0x08});
    writeCommand(row, {0x30});
    writeCommand(row, {0x20, 100, 2, 0, '2', '4', '0', '3', '0', '5', '1', '4', '0', '7', '0', '9'});
    advanceClock(2500ms);  // two seconds recorded
    const std::uint32_t stored = firmware->status().storedFrames;
    ASSERT_EQ(stored, 200u);

    click("PB_startRecord");
    click("PB_tx");
    advanceClock(1500ms);
    sync();
    ASSERT_TRUE(waitFor([&] { return text("LE_fn") == QString::number(stored); }));

    const QStringList files = csvFiles();
    ASSERT_EQ(files.size(), 1);
    const int lines = static_cast<int>(stored) + 1;
    EXPECT_TRUE(waitFor([&] { return linesOnDisk(files[0]) == lines; }))
        << linesOnDisk(files[0]) << " of " << lines;
    EXPECT_TRUE(control<QPushButton>(panel, QStringLiteral("PB_endRecord"))->isEnabled());  // still open
}

// A disk that fills during an upload ends the recording with a message naming the error and the
// rows kept; the file holds exactly those rows, whole, from the first record frame on.
TEST_F(UploadPanelTest, AFullDiskKeepsWholeRowsAndSaysHowMany) {
    writeCommand(row, {0x2D, 100, 0x1D, 0x08});
    writeCommand(row, {0x30});
    writeCommand(row, {0x20, 100, 2, 0, '2', '4', '0', '3', '0', '5', '1', '4', '0', '7', '0', '9'});
    advanceClock(2500ms);  // two seconds recorded
    ASSERT_EQ(firmware->status().storedFrames, 200u);

    const FileSizeLimit full(8192);
    click("PB_startRecord");
    click("PB_tx");
    advanceClock(1500ms);
    sync();
    ASSERT_TRUE(waitFor([&] { return shownMessage(panel) != nullptr; }));
    const QStringList files = csvFiles();
    ASSERT_EQ(files.size(), 1);
    const long long kept = writeFailureRows(panel, files[0], EFBIG);
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 200);
    EXPECT_TRUE(control<QPushButton>(panel, QStringLiteral("PB_startRecord"))->isEnabled());
    EXPECT_FALSE(control<QPushButton>(panel, QStringLiteral("PB_endRecord"))->isEnabled());

    const std::vector<std::string> csv = csvLines(files[0]);
    ASSERT_EQ(csv.size(), static_cast<std::size_t>(kept) + 1);
    EXPECT_EQ(csv[0], csvHeader(0x081D));
    const std::vector<Frame> sent = frames(0x27);
    ASSERT_GE(sent.size(), csv.size() - 1);
    for (std::size_t r = 1; r < csv.size(); ++r) {
        EXPECT_THAT(csv[r], testing::EndsWith("," + csvRowWithoutTime(sent[r - 1]))) << r;
    }
}

TEST_F(UploadPanelTest, FrameNumbersOfTheReplyAreUnsigned) {
    // After the code 0x25 and the status 0x01 every byte is 0xFF. The four bytes of a frame number
    // then read 4294967295, where a signed 32-bit value would show -1; the single rate byte gives
    // 255.
    std::vector<std::uint8_t> reply(27, 0xFF);
    reply[0] = 0x25;
    reply[1] = 0x01;
    emit host->rxNewFrameList({lineOf(reply)});
    EXPECT_TRUE(waitFor([&] {
        return shows(
            {{"LE_startFN_rx", QStringLiteral("4294967295")}, {"LE_frameRate_rx", QStringLiteral("255")}});
    }));
}

}  // namespace
}  // namespace trelvano::app::test
