// Three simulated sensors picked from the device table: their slots, Start and Stop at any
// moment, the files of a recording and its CSV export, and the page letting go of the sensors.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "imu_test_files.h"
#include "motion/imu_csv_export.h"
#include "motion_test_support.h"
#include "sdk_test_support.h"

namespace trelvano::app::test {
namespace {

using sdk::test::tableEntry;
using sdk::test::valueOf;

void expectRateRequests(int each) {
    // The motion-capture request at 100 Hz.
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(writesTo(n, {0x2D, 100, 0x1D, 0x08}), each) << "Sensor_0" << n;
}

class MotionCaptureTest : public testing::Test {
protected:
    void SetUp() override {
        sdk::test::freshWorld();
        enterMotionCaptureMode();
        emptyImuDataFolder();
    }
    void TearDown() override {
        window_.reset();
        leaveMotionCaptureMode();
    }

    // Starts the window on three sensors, picks them into the slots and records until the
    // counter shows frames; false when that does not happen.
    bool recordFromThreeSensors(int frames) {
        window_ = startWindow(3);
        ImuWorkMode& page = motionPage(*window_);
        QPushButton& start = pageButton(page, "pushButton_StartRecord");
        for (int row = 0; row < 3; ++row) clickRowButton(*window_, row);
        if (!waitFor([&] { return start.isEnabled(); })) return false;
        start.click();
        const QLabel& count = *child<QLabel>(page, "label_RecordCount");
        return waitStreaming([&] { return count.text().toInt() >= frames; });
    }

    std::unique_ptr<TrelvanoBLE> window_;
};

TEST_F(MotionCaptureTest, ThreeSensorsRecordIntoDataFilesAndTheirCsv) {
    window_ = startWindow(3);
    ImuWorkMode& page = motionPage(*window_);
    QPushButton& start = pageButton(page, "pushButton_StartRecord");
    QPushButton& stop = pageButton(page, "pushButton_StopRecord");
    EXPECT_FALSE(start.isEnabled());
    for (int row = 0; row < 3; ++row) clickRowButton(*window_, row);
    clickRowButton(*window_, 1);  // in a slot already: ignored
    ASSERT_TRUE(waitFor([&] { return start.isEnabled(); }));
    const QStringList parts = {"胯", "左脚", "右脚"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(slotLabel(page, k, "Sensor").text(), QStringLiteral("Sensor_0%1").arg(k + 1));
        EXPECT_EQ(slotLabel(page, k, "Status").text(), "已连接");
        EXPECT_EQ(slotLabel(page, k, "Part").text(), parts[k]);
    }
    EXPECT_EQ(child<QLabel>(page, "label_OnlineNum")->text(), "3");

    // A second Start while the first waits is ignored; a Stop then cancels the start, so the next
    // Start asks the sensors again; a Start during the recording is ignored.
    start.click();
    start.click();
    expectRateRequests(1);
    stop.click();
    start.click();
    expectRateRequests(2);
    const QLineEdit& path = *child<QLineEdit>(page, "lineEdit_Path");
    ASSERT_TRUE(waitStreaming([&] { return !path.text().isEmpty(); }));
    const QLabel& count = *child<QLabel>(page, "label_RecordCount");
    ASSERT_TRUE(waitStreaming([&] { return count.text().toInt() >= 150; }));
    start.click();
    expectRateRequests(2);
    stop.click();
    stop.click();
    const QString raw = path.text();
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(imuCsvPath(raw)); }));

    EXPECT_EQ(rawFiles(), QStringList{raw});
    const DataFile head = readDataFile(raw);
    const std::uint32_t frames = head.header.frameCount;
    EXPECT_GE(frames, 150u);
    EXPECT_EQ(head.bytes.size(), 256);
    expectHead(head, frames);
    std::vector<DataFile> data;
    for (const char* suffix : {"_0b.dat", "_13.dat", "_14.dat"}) {
        data.push_back(readDataFile(raw + suffix));
        expectHead(data.back(), frames);
        EXPECT_EQ(data.back().bytes.size(), static_cast<int>(256 + 176 * frames)) << suffix;
        ASSERT_EQ(data.back().records.size(), frames);
    }
    for (std::uint32_t i = 0; i < frames; ++i) {
        for (int k = 0; k < 3; ++k) {
            const ImuDataRecord& record = data[k].records[i];
            ASSERT_EQ(valueOf(record.frameIndex), static_cast<std::int32_t>(i));
            EXPECT_EQ(valueOf(record.timeMs), valueOf(data[0].records[i].timeMs));
            // The sensor's latest frame, 60 bytes with the motion-capture content, zero-padded.
            EXPECT_EQ(record.frame[0], 0x2F);
            EXPECT_EQ(record.frame[5] | record.frame[6] << 8, 0x081D);
            EXPECT_EQ(std::count(record.frame + 60, record.frame + 164, 0), 104);
        }
    }
    const QByteArrayList lines = csvLines(raw);
    ASSERT_EQ(lines.size(), static_cast<int>(1 + frames));
    EXPECT_EQ(QString::fromLatin1(lines[0]), imuCsvHeaderLine());
    EXPECT_TRUE(lines[1].startsWith("0,1,"));
    EXPECT_EQ(lines.last().split(',').value(1), QByteArray::number(frames));
    EXPECT_EQ(lines.last().count(','), 50);

    // Closing a slot lets go of its sensor and disables recording; the page's end lets go of the
    // others.
    pageButton(page, "pushButton_IMU2_Close").click();
    ASSERT_TRUE(waitFor([&] { return !start.isEnabled() && slotLabel(page, 1, "Sensor").text().isEmpty(); }));
    EXPECT_EQ(valueOf(tableEntry(1).connected), 0);
    EXPECT_EQ(valueOf(tableEntry(0).connected), 1);
    window_.reset();
    for (int row = 0; row < 3; ++row) EXPECT_EQ(valueOf(tableEntry(row).connected), 0) << row;
}

TEST_F(MotionCaptureTest, ASensorPickedAgainDuringARecordingStreamsIntoItsFile) {
    ASSERT_TRUE(recordFromThreeSensors(100));
    ImuWorkMode& page = motionPage(*window_);
    const QLineEdit& path = *child<QLineEdit>(page, "lineEdit_Path");
    const QLabel& count = *child<QLabel>(page, "label_RecordCount");

    // The left foot's slot is closed, and its sensor picked again a while later.
    pageButton(page, "pushButton_IMU2_Close").click();
    ASSERT_TRUE(waitStreaming([&] { return slotLabel(page, 1, "Sensor").text().isEmpty(); }));
    ASSERT_FALSE(sensorFirmware(2)->status().streaming) << "a sensor let go stops streaming";
    const int closedAt = count.text().toInt();
    ASSERT_TRUE(waitStreaming([&] { return count.text().toInt() >= closedAt + 50; }));
    clickRowButton(*window_, 1);
    ASSERT_TRUE(waitStreaming([&] {
        return slotLabel(page, 1, "Status").text() == "已连接" && slotLabel(page, 1, "Part").text() == "左脚";
    }));

    // Its file repeats the last frame from before the close until the sensor streams again; then
    // its new frames follow. The file takes them at a refresh of the page after the first came,
    // so the records on disk tell when.
    const auto number = [](const ImuDataRecord& record) {
        return record.frame[1] | record.frame[2] << 8 | record.frame[3] << 16;
    };
    const QString leftFootPath = path.text() + "_13.dat";
    const auto stretchEnd = [&](const std::vector<ImuDataRecord>& records) {
        const auto away = records.begin() + closedAt;
        return std::find_if(away, records.end(),
                            [&](const ImuDataRecord& record) { return number(record) != number(*away); });
    };
    qint64 sizeSeen = 0;
    ASSERT_TRUE(waitStreaming([&] {
        // Read again only when the file grew: the records reach it twice a second.
        const qint64 size = QFileInfo(leftFootPath).size();
        if (size == sizeSeen) return false;
        sizeSeen = size;
        const std::vector<ImuDataRecord> records = readDataFile(leftFootPath).records;
        return static_cast<int>(records.size()) > closedAt + 50 && records.end() - stretchEnd(records) >= 150;
    }));
    EXPECT_TRUE(sensorFirmware(2)->status().streaming);
    EXPECT_EQ(writesTo(2, {0x2D, 100, 0x1D, 0x08}), 2);
    for (const int n : {1, 3}) EXPECT_EQ(writesTo(n, {0x2D, 100, 0x1D, 0x08}), 1) << n;
    pageButton(page, "pushButton_StopRecord").click();
    const QString raw = path.text();
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(imuCsvPath(raw)); }));

    const std::vector<ImuDataRecord> records = readDataFile(leftFootPath).records;
    const auto back = stretchEnd(records);
    const int whileAway = number(records[closedAt]);
    EXPECT_GE(back - records.begin(), closedAt + 50) << "repeated while the sensor was away";
    ASSERT_GE(records.end() - back, 100);
    const std::vector<ImuDataRecord> after(back, back + 100);
    EXPECT_GT(number(after.front()), whileAway);
    for (std::size_t i = 1; i < after.size(); ++i) EXPECT_GE(number(after[i]), number(after[i - 1])) << i;
    EXPECT_GT(number(after.back()), number(after.front()) + 50);
    EXPECT_EQ(after.back().frame[0], 0x2F);
}

TEST_F(MotionCaptureTest, AFullDiskStopsTheRecordingAndNamesTheFile) {
    ASSERT_TRUE(recordFromThreeSensors(20));
    ImuWorkMode& page = motionPage(*window_);
    const QLineEdit& path = *child<QLineEdit>(page, "lineEdit_Path");
    const QLabel& count = *child<QLabel>(page, "label_RecordCount");

    MessageBoxAnswers answers({QMessageBox::Ok});
    {
        // Room for 150 records and a half in each data file.
        FileSizeLimit full(256 + 176 * 150 + 88);
        ASSERT_TRUE(waitStreaming([&] { return !answers.texts.isEmpty(); }));
    }
    const QString raw = path.text();
    const std::uint32_t shown = count.text().toUInt();
    EXPECT_EQ(answers.titles, QStringList{"提示"});
    EXPECT_TRUE(answers.texts[0].startsWith("数据文件写入失败，录制已停止：\n" + raw + "_0b.dat\n"))
        << answers.texts[0].toStdString();
    EXPECT_TRUE(answers.texts[0].endsWith(QStringLiteral("已保存 %1 帧。").arg(shown)))
        << answers.texts[0].toStdString();

    // The count stands and no export follows; the headers and the files agree on it.
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(waitStreaming([&] { return waited.elapsed() > 500; }));
    EXPECT_EQ(count.text().toUInt(), shown);
    EXPECT_FALSE(QFileInfo::exists(imuCsvPath(raw)));
    EXPECT_GT(shown, 0u);
    EXPECT_LE(shown, 150u);
    expectHead(readDataFile(raw), shown);
    for (const char* suffix : {"_0b.dat", "_13.dat", "_14.dat"}) {
        const DataFile data = readDataFile(raw + suffix);
        expectHead(data, shown);
        EXPECT_EQ(data.bytes.size(), static_cast<int>(256 + 176 * shown)) << suffix;
    }
    EXPECT_EQ(answers.texts.size(), 1);
}

}  // namespace
}  // namespace trelvano::app::test
