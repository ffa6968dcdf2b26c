// The page's viewer, CSV export and data-folder button on recordings the test writes itself: the
// nine plots, damaged recordings, a file of another format, a directory or a FIFO in place of a
// file, and the file manager on a private session bus that the test serves.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <functional>

#include "imu_test_files.h"
#include "motion/imu_csv_export.h"
#include "motion/imu_work_mode.h"
#include "shell_test_support.h"
#include "support/app_globals.h"

namespace trelvano::app::test {
namespace {

const char* const kPlots[] = {
    "widget_CustomPlot_Angle1",     "widget_CustomPlot_Angle2",     "widget_CustomPlot_Angle3",
    "widget_CustomPlot_AcclSpeed1", "widget_CustomPlot_AcclSpeed2", "widget_CustomPlot_AcclSpeed3",
    "widget_CustomPlot_quatXYZ1",   "widget_CustomPlot_quatXYZ2",   "widget_CustomPlot_quatXYZ3"};

// Answers the next file dialog with path and keeps what the dialog showed.
class FileDialogAnswer {
public:
    // Must exist before the call that opens the dialog: that call does not return until the dialog
    // closes, so the answer has to come from a timer running in the dialog's own event loop. Ticks
    // before the dialog is visible do nothing, and title, folder and filters stay empty if it
    // never appears.
    explicit FileDialogAnswer(const QString& path) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, path] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) return;
            title = dialog->windowTitle();
            folder = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            dialog->selectFile(path);
            // accept() is a protected slot of QFileDialog, so it is invoked by name.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        timer_.start();
    }
    QString title, folder;
    QStringList filters;

private:
    QTimer timer_;
};

// Stands in for the desktop's file manager on the session bus: keeps the items it is asked to
// show.
class FakeFileManager : public QDBusVirtualObject {
public:
    // Returning false leaves other calls unhandled, so their callers get an error from Qt. The
    // items of every ShowItems call are appended to one list, so shown grows by one for each file
    // asked for.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("ShowItems")) return false;
        shown << message.arguments().value(0).toStringList();
        connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return QString(); }
    QStringList shown;
};

// Where the page opens a folder when no file manager answers.
class OpenedUrls : public QObject {
    Q_OBJECT
public slots:
    // QDesktopServices calls its handler by slot name, which is why this class needs Q_OBJECT and
    // the .moc include at the end.
    void open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

// Each test gets a fresh temporary program folder and a new page. The usual path is record() to
// write files, choose() to load them through the page's file dialog, then checks on the plots, the
// message boxes and the CSV.
class ImuViewerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Set before the page is made; the tests expect the page to look for recordings in ImuData
        // below this folder.
        g_appDir = dir_.path();
        ASSERT_TRUE(QDir().mkpath(folder_));
        page_ = std::make_unique<ImuWorkMode>();
        page_->resize(1400, 900);
        page_->show();
    }

    QCustomPlot& plot(const char* name) { return *child<QCustomPlot>(*page_, name); }
    QLineEdit& field(const char* name) { return *child<QLineEdit>(*page_, name); }
    QPushButton& exportButton() { return *child<QPushButton>(*page_, "pushButton_ExportToCsv"); }

    // frames frames 10 ms apart; frame i: angular rate gyro(i) or else (i, -i, 0), magnetic field
    // (300 + i, -400, 0).
    QString record(int frames, const QString& stamp = "20250102_080000",
                   const std::function<Vec3(int)>& gyro = nullptr) {
        const QString raw = folder_ + "/" + stamp + ".raw";
        SyntheticRecording sensors(raw);
        // Declared before the recording, so the workers are destroyed after the recording that was
        // given pointers to them.
        auto recording = sensors.start();
        for (int i = 0; i < frames; ++i) {
            const float f = static_cast<float>(i);
            const Vec3 rate = gyro ? gyro(i) : Vec3{f, -f, 0};
            // All three sensors get the same frame before the tick that records it, so a value
            // expected for one sensor holds for the others too.
            for (int k = 0; k < 3; ++k)
                sensors.notify(k, motionFrame(i, {1, 0, 0, 0}, {0, 0, 1}, rate, {300 + f, -400, 0}, 90));
            // Ticks start at 1000 ms, but the plots count from the first one: 50 frames span 0 to
            // 0.49 s.
            recording->writeTick(1000 + 10 * i);
        }
        recording->finish();
        return raw;
    }

    // Goes through the real dialog and checks its title, start folder and filter each time, also
    // for files the page then refuses.
    void choose(const QString& path) {
        FileDialogAnswer answer(path);
        page_->onSelectImuDataFile();
        EXPECT_EQ(answer.title, "选择数据文件");
        EXPECT_EQ(answer.folder, QDir(folder_).absolutePath());
        EXPECT_EQ(answer.filters, QStringList{"NOLT数据文件(*.raw)"});
    }

    // Counts the points of the three graphs in each of the nine plots; 0 means the plots are
    // empty, though the graphs must still exist.
    void expectPlotted(int rows) {
        for (const char* name : kPlots) {
            for (int g = 0; g < 3; ++g) EXPECT_EQ(plot(name).graph(g)->dataCount(), rows) << name << " " << g;
        }
    }

    // dir_ has to stay above folder_: members are initialised in the order of declaration, and
    // folder_ takes its path from dir_.
    QTemporaryDir dir_;
    QString folder_ = dir_.path() + "/ImuData";
    std::unique_ptr<ImuWorkMode> page_;
};

TEST_F(ImuViewerTest, PlotsARecordingWithOneValueRangePerGroup) {
    const QString raw = record(50);
    // An empty list of answers: this test expects no message box at all.
    MessageBoxAnswers answers({});
    choose(raw);
    EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join('|').toStdString();
    EXPECT_EQ(field("lineEdit_Path_2").text(), raw);
    expectPlotted(50);
    // The magnetic field reaches beyond 180 and widens its group; the others keep -180 .. 180.
    for (const char* name : {"widget_CustomPlot_AcclSpeed1", "widget_CustomPlot_AcclSpeed3"})
        EXPECT_EQ(plot(name).yAxis->range(), QCPRange(-400, 349)) << name;
    // The angular rates of 50 frames run from -49 to 49, well inside the default range, so the
    // wider magnetic field of the other group must not have spread to these plots.
    for (const char* name : {"widget_CustomPlot_Angle2", "widget_CustomPlot_quatXYZ1"})
        EXPECT_EQ(plot(name).yAxis->range(), QCPRange(-180, 180)) << name;
    EXPECT_EQ(plot("widget_CustomPlot_quatXYZ3").xAxis->range(), QCPRange(0, 0.49));
}

TEST_F(ImuViewerTest, ADamagedRecordingShowsWhatItHoldsAndSaysSo) {
    const QString raw = record(20);
    {
        QFile head(raw);
        // ReadWrite keeps the existing content, so the frame count is changed in place and the
        // rest of the head stays valid.
        ASSERT_TRUE(head.open(QIODevice::ReadWrite));
        head.seek(kImuFrameCountOffset);
        const std::uint32_t claimed = 1000;
        head.write(reinterpret_cast<const char*>(&claimed), sizeof claimed);
    }
    // Leaves the head, 10 whole records and 100 bytes of the eleventh, which gives both left-foot
    // lines of the message: 10 frames, and 100 bytes left out.
    ASSERT_TRUE(QFile::resize(imuDataFilePath(raw, kPartLeftFoot), 256 + 176 * 10 + 100));

    MessageBoxAnswers answers({QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok});
    choose(raw);
    // Every row of the longer files; the left foot's rows past its file are zeros.
    expectPlotted(20);
    const QCPGraph& leftFoot = *plot("widget_CustomPlot_AcclSpeed2").graph(0);
    // Row 9 is the last the left foot's file holds, 300 + 9 = 309; row 10 is filled with 0, while
    // the hip's file still has 300 + 19 = 319 in row 19.
    EXPECT_EQ(leftFoot.data()->at(9)->value, 309);
    EXPECT_EQ(leftFoot.data()->at(10)->value, 0);
    EXPECT_EQ(plot("widget_CustomPlot_AcclSpeed1").graph(0)->data()->at(19)->value, 319);
    exportButton().click();
    // One header line and 20 rows. The second click finds this export up to date and reports that
    // instead of writing again.
    EXPECT_EQ(csvLines(raw).size(), 21);
    exportButton().click();
    const QString found =
        "文件头记录了 1000 帧，数据文件中有 20 帧。\n左脚的数据文件只有 10 帧，其后的数值为 0。\n"
        "左脚的数据文件末尾有 100 字节不足一帧，已略去。";
    EXPECT_EQ(answers.texts,
              (QStringList{"数据文件不完整，显示了 20 帧：\n" + found,
                           "数据文件不完整，导出了 20 帧：\n" + found, "已经导出过当前数据文件的CSV文件！"}));
}

TEST_F(ImuViewerTest, RangesLeaveOutDamagedValuesAndTheBoxCountsThem) {
    // Angular rates of +-290, and one damaged value among them.
    for (const float damaged : {INFINITY, -INFINITY, NAN, 1e30f, -1e30f}) {
        const QString raw = record(50, "20250102_090000", [damaged](int i) {
            // Frame 25 takes the place of one +290. The other odd frames still reach 290 and the
            // even ones -290, so the expected range is the same for each damaged value.
            return Vec3{i == 25 ? damaged : (i % 2 ? 290.f : -290.f), 0, 0};
        });
        MessageBoxAnswers answers({QMessageBox::Ok});
        choose(raw);
        QStringList told = {"数据文件有误，显示了 50 帧："};
        // The three sensors received identical frames, so each reports one invalid value, in slot
        // order.
        for (const char* sensor : {"胯", "左脚", "右脚"})
            told << QStringLiteral("%1的数据中有 1 个数值无效（非有限数或绝对值超过 1000000）。").arg(sensor);
        EXPECT_EQ(answers.texts, QStringList{told.join('\n')}) << damaged;
        for (const char* name : {"widget_CustomPlot_Angle1", "widget_CustomPlot_Angle3"})
            EXPECT_EQ(plot(name).yAxis->range(), QCPRange(-290, 290)) << name << " " << damaged;
        EXPECT_EQ(plot("widget_CustomPlot_quatXYZ1").yAxis->range(), QCPRange(-180, 180)) << damaged;
    }
}

TEST_F(ImuViewerTest, ADirectoryOrAFifoInPlaceOfAFileIsNeverWaitedOn) {
    const QString raw = record(20);
    // A plain blocking open of a FIFO for reading waits until a writer appears. None ever does
    // here, so a page that opened it that way would hang the test.
    replaceByFifo(imuDataFilePath(raw, kPartHip));
    replaceByDirectory(imuDataFilePath(raw, kPartRightFoot));
    MessageBoxAnswers answers({QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok});
    choose(raw);
    expectPlotted(20);
    // The hip's rows are all zeros, while the left foot, the one data file still intact, keeps its
    // 300 + 19 = 319.
    EXPECT_EQ(plot("widget_CustomPlot_AcclSpeed1").graph(0)->data()->at(19)->value, 0);
    EXPECT_EQ(plot("widget_CustomPlot_AcclSpeed2").graph(0)->data()->at(19)->value, 319);
    EXPECT_EQ(answers.texts, QStringList{"数据文件不完整，显示了 20 帧：\n"
                                         "胯的数据文件不是普通文件（0 帧），其数值均为 0。\n"
                                         "右脚的数据文件不是普通文件（0 帧），其数值均为 0。"});

    // A ".raw" file that is a FIFO does not open.
    const QString fifo = folder_ + "/20250102_110000.raw";
    // Creates an empty file first, because replaceByFifo() starts by removing one and fails if
    // there is none.
    ASSERT_TRUE(QFile(fifo).open(QIODevice::WriteOnly));
    replaceByFifo(fifo);
    choose(fifo);
    // A file that fails to open leaves the previous recording loaded: its path stays in the field,
    // and the export below still writes its 20 frames.
    EXPECT_EQ(field("lineEdit_Path_2").text(), raw);
    EXPECT_EQ(answers.texts.value(1), "打开数据文件失败！");
    exportButton().click();
    EXPECT_EQ(answers.texts.value(2),
              "数据文件不完整，导出了 20 帧：\n"
              "胯的数据文件不是普通文件（0 帧），其数值均为 0。\n"
              "右脚的数据文件不是普通文件（0 帧），其数值均为 0。");
    EXPECT_EQ(csvLines(raw).size(), 21);
}

TEST_F(ImuViewerTest, ARecordingWithoutDataKeepsNothingOfThePreviousOne) {
    MessageBoxAnswers answers({});
    choose(record(50));
    // Confirms that the first recording did move the time axis; without that, the check for the
    // default range below could pass on a page that never changed it.
    EXPECT_EQ(plot("widget_CustomPlot_Angle2").xAxis->range(), QCPRange(0, 0.49));
    // With 0 frames no tick is written, so the files are finished without a single record.
    choose(record(0, "20250102_100000"));
    expectPlotted(0);
    for (const char* name : kPlots) {
        EXPECT_EQ(plot(name).xAxis->range(), QCPRange(0, 5)) << name;
        EXPECT_EQ(plot(name).yAxis->range(), QCPRange(-180, 180)) << name;
    }
    EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join('|').toStdString();
}

TEST_F(ImuViewerTest, AnExportOlderThanItsRecordingIsReplaced) {
    const QString raw = record(20);
    MessageBoxAnswers answers({QMessageBox::Ok});
    choose(raw);
    {
        // Exported while the recording was still being written.
        QFile csv(imuCsvPath(raw));
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write("Time(s),Frame,\r\n");
        // Flushed before the time is set: bytes written later, when the file closes, would make
        // the modification time current again.
        ASSERT_TRUE(csv.flush());
        ASSERT_TRUE(
            csv.setFileTime(QFileInfo(raw).lastModified().addSecs(-60), QFileDevice::FileModificationTime));
    }
    // The CSV is 60 seconds older than the recording, so it is replaced without a box. The new one
    // is no longer older, and the next click is answered with the message that it exists.
    exportButton().click();
    EXPECT_EQ(csvLines(raw).size(), 21);
    EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join('|').toStdString();
    exportButton().click();
    EXPECT_EQ(answers.texts, QStringList{"已经导出过当前数据文件的CSV文件！"});
}

TEST_F(ImuViewerTest, AnExportThatCannotBeWrittenSaysSo) {
    const QString raw = record(200);
    MessageBoxAnswers answers({QMessageBox::Ok});
    choose(raw);
    {
        // The 200 rows need far more than 3000 bytes, so the write fails partway. The limit ends
        // with this block, which gives the second export its room.
        FileSizeLimit full(3000);
        exportButton().click();
    }
    ASSERT_EQ(answers.texts.size(), 1);
    EXPECT_EQ(answers.titles, QStringList{"错误"});
    // Compares the beginning alone, up to the path; what follows it is printed on failure but not
    // fixed here.
    EXPECT_TRUE(answers.texts[0].startsWith("导出CSV文件失败：\n" + imuCsvPath(raw) + "\n"))
        << answers.texts[0].toStdString();
    // The part already written must be gone, or the next click could take it for a finished
    // export.
    EXPECT_FALSE(QFile::exists(imuCsvPath(raw)));
    // With room again the export is made, and nothing stands in its way.
    exportButton().click();
    EXPECT_EQ(csvLines(raw).size(), 201);
    EXPECT_EQ(answers.texts.size(), 1);
}

TEST_F(ImuViewerTest, AFileOfAnotherFormatIsRefused) {
    MessageBoxAnswers answers({QMessageBox::Ok, QMessageBox::Ok});
    // Clicked before anything is chosen, which accounts for the first of the two boxes.
    exportButton().click();
    const QString other = folder_ + "/other.raw";
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // As long as a real head, so the refusal has to come from the content: four bytes of 0x01
        // are not the magic number 1024.
        file.write(QByteArray(256, '\x01'));
    }
    choose(other);
    EXPECT_TRUE(field("lineEdit_Path_2").text().isEmpty());
    expectPlotted(0);
    EXPECT_EQ(answers.titles, (QStringList{"提示", "错误"}));
    EXPECT_EQ(answers.texts,
              (QStringList{"请先选择数据文件！", "当前文件格式错误，不是KALVORN Y8存储的数据文件！"}));
}

TEST_F(ImuViewerTest, FolderButtonWritesTheReadmeOnceAndShowsItsFile) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "the test runs on a private session bus";
    FakeFileManager fileManager;
    // The object is registered before the service name, so whoever finds the name also finds the
    // object behind it.
    ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/FileManager1", &fileManager));
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
    QPushButton& folderButton = *child<QPushButton>(*page_, "pushButton_OpenImuDataDir");

    folderButton.click();
    const QString readme = folder_ + "/README.txt";
    ASSERT_TRUE(waitFor([&] { return fileManager.shown.size() == 1; }));
    // The file manager is given a file URL, not a plain path.
    EXPECT_EQ(fileManager.shown[0], QUrl::fromLocalFile(readme).toString());
    QFile file(readme);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = {"1. 采集数据时请勿移动设备。", "2. 采集数据时请勿打开其他程序。"};
    for (int n = 3; n <= 10; ++n) lines << QStringLiteral("%1. 采集数据时请勿关机。").arg(n);
    EXPECT_EQ(file.readAll(), lines.join("\r\n").toLocal8Bit());
    file.close();

    // An existing README stays as it is; the current recording is the file shown.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Opening with WriteOnly emptied the file, so "kept" is its whole content; finding it
    // unchanged after the next click proves the README was not rewritten.
    file.write("kept");
    file.close();
    const QString raw = record(1);
    // lineEdit_Path holds the path of the current recording; lineEdit_Path_2, checked in the other
    // tests, holds that of the file being viewed.
    field("lineEdit_Path").setText(raw);
    folderButton.click();
    ASSERT_TRUE(waitFor([&] { return fileManager.shown.size() == 2; }));
    EXPECT_EQ(fileManager.shown[1], QUrl::fromLocalFile(raw).toString());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "kept");

    // Without a file manager the folder opens.
    ASSERT_TRUE(bus.unregisterService("org.freedesktop.FileManager1"));
    OpenedUrls opened;
    // Catches file URLs inside the test, so no real program is started to show the folder.
    QDesktopServices::setUrlHandler("file", &opened, "open");
    folderButton.click();
    ASSERT_TRUE(waitFor([&] { return !opened.urls.isEmpty(); }));
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(folder_)});
    bus.unregisterObject("/org/freedesktop/FileManager1");
}

}  // namespace
}  // namespace trelvano::app::test

#include "imu_viewer_test.moc"
