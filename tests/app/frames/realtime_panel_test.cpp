// The real-time data panel of a device tab on a simulated sensor: the request, the decoded
// fields, lost frames, frames per second, the cuboid and the CSV recordings with their failures.
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "data_panel_fixture.h"
#include "file_size_limit.h"
#include "frames/raw_line_view.h"
#include "motion/data_analysis.h"
#include "support/global_context.h"
#include "views/attitude_math.h"
#include "views/sensor3dwidget.h"

namespace trelvano::app::test {
namespace {

using namespace std::chrono_literals;
namespace sim = ble::sim;

constexpr std::uint16_t kMotionCapture = 0x081D;
const QString kGreen = QStringLiteral("background-color: rgb(0, 255, 0);");
const QString kRed = QStringLiteral("background-color: rgb( 255,0, 0);");

class RealtimePanelTest : public DataPanelTest {
protected:
    void SetUp() override {
        DataPanelTest::SetUp();
        panel = control(tab.get(), QStringLiteral("parsertframe_instance"));
        // The tests read the frame rate at the instants they choose.
        control<QTimer>(panel, QStringLiteral("frameRateTimer"))->stop();
    }

    // Asks for rate (an entry of the rate box) and content through the panel's controls.
    void request(const char* rate, std::uint16_t content) {
        auto* rates = control<QComboBox>(panel, QStringLiteral("CBX_frameRate"));
        rates->setCurrentIndex(rates->findText(QLatin1String(rate)));
        for (int bit = 0; bit < 13; ++bit) {
            control<QCheckBox>(panel, QStringLiteral("CBX_%1_tx").arg(QLatin1String(kGroups[bit])))
                ->setChecked((content >> bit) & 1u);
        }
        sim::world().clearWrites();
        click("PB_tx");
        advanceClock(1ms);
    }

    void click(const char* button) { control<QPushButton>(panel, QLatin1String(button))->click(); }
    QString text(const QString& field) { return control<QLineEdit>(panel, field)->text(); }

    // Streams for the given time and waits until the panel shows the last frame sent.
    void streamFor(std::chrono::microseconds time) {
        advanceClock(time);
        sync();
        const QString last = QString::number(numberOf(frames(0x2F).back()));
        ASSERT_TRUE(waitFor([&] { return text(QStringLiteral("LE_fn")) == last; })) << last.toStdString();
    }

    // The frame numbers listed as lost, line by line, the empty lines left out.
    QStringList lostLines() {
        QStringList listed;
        for (const QString& line :
             control<QPlainTextEdit>(panel, QStringLiteral("TE_lostFrame"))->toPlainText().split('\n')) {
            if (!line.isEmpty()) listed << line;
        }
        return listed;
    }

    // The recording has stopped with the message that begins with text, and the record buttons
    // show it.
    void expectStoppedWith(const char* text) {
        QMessageBox* message = shownMessage(panel);
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->text().startsWith(QString::fromUtf8(text))) << message->text().toStdString();
        EXPECT_EQ(message->textFormat(), Qt::PlainText);  // the path holds the sensor's name
        EXPECT_TRUE(control<QPushButton>(panel, QStringLiteral("PB_startRecord"))->isEnabled());
        EXPECT_FALSE(control<QPushButton>(panel, QStringLiteral("PB_endRecord"))->isEnabled());
        message->accept();
    }

    QWidget* panel = nullptr;
};

struct ContentCase {
    const char* name;
    std::uint16_t content;
};

TEST_F(RealtimePanelTest, DecodesEveryFieldOfTheSensorsFrames) {
    // The default request.
    click("PB_tx");
    advanceClock(1ms);
    ASSERT_FALSE(sim::world().writes().empty());
    EXPECT_EQ(sim::world().writes().back().data, (std::vector<std::uint8_t>{0x2D, 100, 0x3F, 0x1E}));
    EXPECT_EQ(control<QTextEdit>(panel, QStringLiteral("TE_tx"))->toPlainText(),
              QStringLiteral("2D 64 3F 1E "));

    std::uint16_t everPresent = 0;
    QQuaternion lastRotation;
    for (const ContentCase& c :
         {ContentCase{"motion capture", 0x081D}, ContentCase{"every group", 0x1FFF},
          ContentCase{"Euler angles only", 0x0002}, ContentCase{"acceleration only", 0x0004}}) {
        SCOPED_TRACE(c.name);
        request("100", c.content);
        ASSERT_EQ(sim::world().writes().back().data,
                  (std::vector<std::uint8_t>{0x2D, 100, static_cast<std::uint8_t>(c.content & 0xFF),
                                             static_cast<std::uint8_t>(c.content >> 8)}));
        streamFor(300ms);
        EXPECT_TRUE(text(QStringLiteral("LE_rx2E")).startsWith(QStringLiteral("2e 01 64 ")));
        const Frame last = frames(0x2F).back();
        ASSERT_EQ(contentOf(last), c.content);
        everPresent |= c.content;

        EXPECT_EQ(text(QStringLiteral("LE_frameRate")), QStringLiteral("100"));
        for (int bit = 0; bit < 13; ++bit) {
            SCOPED_TRACE(kGroups[bit]);
            const bool present = (c.content >> bit) & 1u;
            EXPECT_EQ(control<QCheckBox>(panel, QStringLiteral("CBX_") + kGroups[bit])->isChecked(), present);
            auto* field = control<QLineEdit>(panel, fieldName(bit));
            EXPECT_EQ(field->text(), fieldText(last, bit));
            EXPECT_EQ(field->styleSheet(), !((everPresent >> bit) & 1u) ? QString()
                                           : present                    ? kGreen
                                                                        : kRed);
        }
        const long mag = groupOffset(last, 12);
        EXPECT_EQ(control<QLabel>(panel, QStringLiteral("LBL_magPercent"))->text(),
                  mag < 0 ? QStringLiteral("Not Support") : QString::number(last[mag + 1]) + '%');

        // The tab's cuboid turns by the quaternion, else by the Euler angles, else stays.
        const sensor3dwidget* view = control<sensor3dwidget>(host, QStringLiteral("widget3d"));
        const long quat = groupOffset(last, 0);
        const long euler = groupOffset(last, 1);
        QQuaternion expected = lastRotation;
        if (quat >= 0) {
            expected = QQuaternion(floatAt(last, quat), floatAt(last, quat + 4), floatAt(last, quat + 8),
                                   floatAt(last, quat + 12));
        } else if (euler >= 0) {
            const auto q =
                eulerDegToQuat(floatAt(last, euler), floatAt(last, euler + 4), floatAt(last, euler + 8));
            expected = QQuaternion(q[3], q[0], q[1], q[2]);
        }
        EXPECT_EQ(view->attitude(), expected);
        lastRotation = view->attitude();
    }

    // The sensor's model: a unit quaternion, the earth's field of 500 mGauss.
    request("100", 0x1FFF);
    streamFor(100ms);
    const Frame all = frames(0x2F).back();
    double norm = 0;
    for (int i = 0; i < 4; ++i) norm += floatAt(all, 7 + 4 * i) * floatAt(all, 7 + 4 * i);
    EXPECT_NEAR(norm, 1.0, 1e-4);
    double field = 0;
    for (int i = 0; i < 3; ++i) field += floatAt(all, 59 + 4 * i) * floatAt(all, 59 + 4 * i);
    EXPECT_NEAR(std::sqrt(field), 500.0, 1.0);

    // Without "实时接收" nothing changes.
    const QString shown = text(QStringLiteral("LE_fn"));
    control<QCheckBox>(panel, QStringLiteral("CBX_rxDataEn"))->setChecked(false);
    request("50", 0x0001);
    advanceClock(200ms);
    sync();
    QApplication::processEvents();
    EXPECT_EQ(text(QStringLiteral("LE_fn")), shown);
    EXPECT_TRUE(text(QStringLiteral("LE_rx2E")).startsWith(QStringLiteral("2e 01 64 ")));
}

// The frame numbers received, in order, from the recorded lines.
struct Received {
    std::vector<std::uint32_t> numbers;
    int joinedLines = 0;
    int repeats = 0;
};

Received receivedFrames(const QStringList& lines) {
    Received received;
    for (const QString& line : lines) {
        const std::vector<Frame> inLine = framesIn({line}, 0x2F);
        received.joinedLines += inLine.size() > 1;
        for (const Frame& frame : inLine) {
            received.repeats += !received.numbers.empty() && received.numbers.back() == numberOf(frame);
            received.numbers.push_back(numberOf(frame));
        }
    }
    return received;
}

// The numbers missing between consecutive received frames from index from on, as the panel
// lists them (one line each, the gaps here are single frames).
QStringList missingAfter(const std::vector<std::uint32_t>& numbers, std::size_t from) {
    QStringList missing;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < numbers.size(); ++i) {
        if (numbers[i] == numbers[i - 1]) continue;
        QString line;
        for (std::uint32_t n = (numbers[i - 1] + 1) & 0xFFFFFF; n != numbers[i]; n = (n + 1) & 0xFFFFFF) {
            line += QString::number(n) + ' ';
        }
        if (!line.isEmpty()) missing << line;
    }
    return missing;
}

TEST_F(RealtimePanelTest, ListsDroppedFramesButNotJoinedRepeatedOrWrappingOnes) {
    firmware->setNextFrameNumber(0xFFFFC0);
    firmware->setFaultEvery(sim::FrameFault::Drop, 11);
    firmware->setFaultEvery(sim::FrameFault::Join, 3);
    firmware->setFaultEvery(sim::FrameFault::Repeat, 7);
    request("100", 0x0001);
    streamFor(1s);

    const Received received = receivedFrames(lines->lines());
    EXPECT_GE(received.joinedLines, 10);
    EXPECT_GE(received.repeats, 5);
    EXPECT_LT(received.numbers.back(), 0x100u);  // the numbers wrapped
    const QStringList missing = missingAfter(received.numbers, 0);
    EXPECT_GE(missing.size(), 5);
    EXPECT_EQ(lostLines(), missing);

    // Clearing the list keeps the expected number: what is listed next follows on from it.
    firmware->setFaultEvery(sim::FrameFault::Drop, 0);
    click("PB_clearLostFrame");
    streamFor(300ms);
    EXPECT_EQ(lostLines(), missingAfter(receivedFrames(lines->lines()).numbers, received.numbers.size()));
}

TEST_F(RealtimePanelTest, FramesPerSecondEverySecondAtEveryRate) {
    auto* fps = control<QLCDNumber>(panel, QStringLiteral("LBL_realFps"));
    for (const char* rate : {"100", "60", "10"}) {
        SCOPED_TRACE(rate);
        request(rate, 0x0001);
        streamFor(100ms);
        QMetaObject::invokeMethod(panel, "onTimerCheckStandardStatus");
        const std::size_t before = frames(0x2F).size();
        streamFor(1s);
        QMetaObject::invokeMethod(panel, "onTimerCheckStandardStatus");
        EXPECT_EQ(fps->intValue(), static_cast<int>(frames(0x2F).size() - before));
        EXPECT_NEAR(fps->intValue(), QByteArray(rate).toInt(), 1);
        QMetaObject::invokeMethod(panel, "onTimerCheckStandardStatus");
        EXPECT_EQ(fps->intValue(), 0);
    }
}

// The exercise counter that the main window registers takes the sample of every decoded frame.
TEST_F(RealtimePanelTest, HandsEveryFramesSampleToTheRegisteredCounter) {
    dataAnalysis counter;
    GlobalContext::getInstance()->analysis = &counter;
    request("100", 0x1FFF);
    streamFor(200ms);
    GlobalContext::getInstance()->analysis = nullptr;

    const Frame last = frames(0x2F).back();
    const long quat = groupOffset(last, 0);
    const long gyro = groupOffset(last, 3);
    ASSERT_GE(quat, 0);
    ASSERT_GE(gyro, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(counter.sample.values[kSampleQuat + i], floatAt(last, quat + 4 * i)) << i;
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(counter.sample.values[kSampleGyro + i], floatAt(last, gyro + 4 * i)) << i;
    }
}

// Row by row: the time of decoding, then the frame's values as the sensor sent them.
void expectRows(const std::vector<std::string>& csv, std::uint16_t content, const std::vector<Frame>& sent,
                std::uint32_t firstNumber, std::size_t rows) {
    ASSERT_EQ(csv.size(), rows + 1);
    EXPECT_EQ(csv[0], csvHeader(content));
    std::map<std::uint32_t, const Frame*> byNumber;
    for (const Frame& frame : sent) byNumber[numberOf(frame)] = &frame;
    const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3},"));
    for (std::size_t r = 1; r < csv.size(); ++r) {
        const QString row = QString::fromStdString(csv[r]);
        const QRegularExpressionMatch match = time.match(row);
        ASSERT_TRUE(match.hasMatch()) << csv[r];
        const Frame* frame = byNumber[firstNumber + static_cast<std::uint32_t>(r) - 1];
        ASSERT_NE(frame, nullptr) << r;
        EXPECT_EQ(row.mid(match.capturedLength()).toStdString(), csvRowWithoutTime(*frame)) << r;
    }
}

TEST_F(RealtimePanelTest, RecordsEveryFrameFromTheOneThatOpensTheFile) {
    request("100", 0x1FFF);
    streamFor(100ms);
    click("PB_startRecord");
    EXPECT_FALSE(control<QPushButton>(panel, QStringLiteral("PB_startRecord"))->isEnabled());
    EXPECT_TRUE(control<QPushButton>(panel, QStringLiteral("PB_endRecord"))->isEnabled());
    const std::uint32_t opener = numberOf(frames(0x2F).back()) + 1;
    streamFor(300ms);
    click("PB_endRecord");
    const std::uint32_t last = numberOf(frames(0x2F).back());

    const QStringList files = csvFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("/\\d{6}_\\d{6}_Sensor_01\\.csv$")).match(files[0]).hasMatch())
        << files[0].toStdString();
    expectRows(csvLines(files[0]), 0x1FFF, frames(0x2F), opener, last - opener + 1);

    // Start and end without a frame between: no file.
    click("PB_startRecord");
    click("PB_endRecord");
    streamFor(100ms);
    EXPECT_EQ(csvFiles().size(), 1);
}

TEST_F(RealtimePanelTest, TheLastRowsReachTheDiskSoonAfterTheDataStops) {
    request("100", 0x1FFF);
    streamFor(100ms);
    click("PB_startRecord");
    const std::uint32_t opener = numberOf(frames(0x2F).back()) + 1;
    streamFor(300ms);
    writeCommand(row, {0x30});  // the sensor stops streaming; the recording goes on
    sync();
    const std::uint32_t last = numberOf(frames(0x2F).back());

    const QStringList files = csvFiles();
    ASSERT_EQ(files.size(), 1);
    const int rows = static_cast<int>(last - opener + 1);
    EXPECT_TRUE(waitFor([&] { return linesOnDisk(files[0]) == rows + 1; }))
        << linesOnDisk(files[0]) << " of " << rows + 1;
    EXPECT_TRUE(control<QPushButton>(panel, QStringLiteral("PB_endRecord"))->isEnabled());
    expectRows(csvLines(files[0]), 0x1FFF, frames(0x2F), opener, rows);
}

TEST_F(RealtimePanelTest, NewContentStartsANewFileAndClosingThePanelFinishesIt) {
    request("100", kMotionCapture);
    streamFor(100ms);
    click("PB_startRecord");
    const std::uint32_t opener = numberOf(frames(0x2F).back()) + 1;
    streamFor(200ms);
    request("100", 0x0001);  // the same second, mostly: the second file gets "_2" then
    streamFor(200ms);
    const std::vector<Frame> sent = frames(0x2F);
    tab.reset();  // with the panel, while it records

    const QStringList files = csvFiles();
    ASSERT_EQ(files.size(), 2);
    std::uint32_t firstOfQuat = 0;
    for (const Frame& frame : sent) {
        if (numberOf(frame) > opener && contentOf(frame) == 0x0001 && firstOfQuat == 0)
            firstOfQuat = numberOf(frame);
    }
    ASSERT_NE(firstOfQuat, 0u);
    const std::vector<std::string> first = csvLines(files[0]);
    const std::vector<std::string> second = csvLines(files[1]);
    expectRows(first, kMotionCapture, sent, opener, firstOfQuat - opener);
    // The frame with the new content is the new file's first row; nothing is lost between them.
    expectRows(second, 0x0001, sent, firstOfQuat, numberOf(sent.back()) - firstOfQuat + 1);
}

TEST_F(RealtimePanelTest, ARecordingWhoseFileCannotBeOpenedIsNotShownAsRunning) {
    QFile blocker(records->path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    g_recordDir = blocker.fileName() + QStringLiteral("/ExportAnimation/");  // under a file
    request("100", 0x0001);
    streamFor(100ms);
    click("PB_startRecord");
    streamFor(200ms);

    EXPECT_EQ(panel->findChildren<QMessageBox*>().size(), 1);  // said once
    expectStoppedWith("无法创建数据文件");
}

// A full disk ends the recording with a message naming the error and the rows kept, and the
// file holds exactly those rows, whole, from the frame that opened it.
TEST_F(RealtimePanelTest, ARecordingThatCannotWriteItsRowsEndsWithAMessage) {
    request("100", 0x1FFF);
    streamFor(100ms);
    // Where the disk fills: while rows are written, when the held rows reach it at the end, and
    // when they reach it after the data stopped.
    const std::function<void()> fills[] = {
        [&] { streamFor(2s); },
        [&] {
            streamFor(50ms);
            click("PB_endRecord");
        },
        [&] {
            streamFor(50ms);
            ASSERT_TRUE(waitFor([&] { return shownMessage(panel) != nullptr; }));
        },
    };
    const rlim_t rooms[] = {4096, 1024, 1024};
    for (int at = 0; at < 3; ++at) {
        SCOPED_TRACE(at);
        const QStringList before = csvFiles();
        const std::uint32_t opener = numberOf(frames(0x2F).back()) + 1;
        long long kept = -1;
        {
            FileSizeLimit full(rooms[at]);
            click("PB_startRecord");
            fills[at]();
            QStringList added = csvFiles();
            for (const QString& old : before) added.removeOne(old);
            ASSERT_EQ(added.size(), 1);
            const QString file = added.front();
            kept = writeFailureRows(panel, file, EFBIG);
            EXPECT_TRUE(control<QPushButton>(panel, QStringLiteral("PB_startRecord"))->isEnabled());
            EXPECT_FALSE(control<QPushButton>(panel, QStringLiteral("PB_endRecord"))->isEnabled());
            expectRows(csvLines(file), 0x1FFF, frames(0x2F), opener, static_cast<std::size_t>(kept));
        }
        if (at == 0) {
            EXPECT_GT(kept, 0);
        }
    }
    ASSERT_EQ(csvFiles().size(), 3);

    // The failed files let go of, a new recording writes a whole file.
    click("PB_startRecord");
    const std::uint32_t opener = numberOf(frames(0x2F).back()) + 1;
    streamFor(200ms);
    click("PB_endRecord");
    const QStringList files = csvFiles();
    ASSERT_EQ(files.size(), 4);
    expectRows(csvLines(files.back()), 0x1FFF, frames(0x2F), opener,
               numberOf(frames(0x2F).back()) - opener + 1);
}

class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

TEST_F(RealtimePanelTest, OpenRecordDirShowsTheRecordDirectory) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    click("PB_openRecordDir");
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(g_recordDir));
    EXPECT_TRUE(QFileInfo(g_recordDir).isDir());
}

int liveViews() {
    int views = 0;
    for (QWidget* widget : QApplication::allWidgets())
        views += qobject_cast<sensor3dwidget*>(widget) != nullptr;
    return views;
}

TEST_F(RealtimePanelTest, TheViewsOfADeviceTabGoWithIt) {
    // The panel's own view is shown; the data panels' views are hidden.
    auto* shown = control<sensor3dwidget>(host, QStringLiteral("widget3d"));
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->size(), QSize(400, 300));
    EXPECT_EQ(liveViews(), 3);
    for (int round = 0; round < 3; ++round) {
        lines.reset();
        tab.reset();
        EXPECT_EQ(liveViews(), 0);
        EXPECT_EQ(QRX_SDK_DisconnectDeviceByIndex(row), 0);
        row = connectSensor("Sensor_01");
        tab = openTab(row);
        EXPECT_EQ(liveViews(), 3);
    }
}

}  // namespace
}  // namespace trelvano::app::test

// The raw-line view of both panels keeps the newest lines in order, however they arrive.
TEST(RawLineViewTest, KeepsTheNewestLinesInOrder) {
    QPlainTextEdit view;
    RawLineView lines(&view, 5);
    const auto numbered = [](int from, int to) {
        QStringList batch;
        for (int n = from; n <= to; ++n) batch << QString::number(n);
        return batch;
    };
    struct Step {
        std::vector<std::pair<int, int>> batches;  // appended before the view is read
        const char* shown;
    };
    const Step steps[] = {
        {{{1, 3}}, "1\n2\n3"},                // room for every line
        {{{4, 5}}, "1\n2\n3\n4\n5"},          // exactly full
        {{{6, 6}, {7, 7}}, "3\n4\n5\n6\n7"},  // the oldest make room
        {{{8, 20}}, "16\n17\n18\n19\n20"},    // more than it keeps at once
        {{{21, 25}}, "21\n22\n23\n24\n25"},   // as many as it keeps
    };
    for (const Step& step : steps) {
        for (const auto& [from, to] : step.batches) lines.append(numbered(from, to));
        EXPECT_EQ(lines.text(), QString::fromLatin1(step.shown));
        EXPECT_LE(view.document()->blockCount(), 5);
    }
    lines.append(numbered(26, 27));
    lines.clear();
    EXPECT_EQ(lines.text(), QString());
}

#include "realtime_panel_test.moc"
