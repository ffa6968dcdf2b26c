// The two work modes: the marker file chosen at start-up, the switch through the menu with its
// confirmation, marker and restart, the motion-capture page and its search, Exit and close.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "sdk_test_support.h"
#include "shell/trelvano_ble.h"
#include "shell/work_mode_marker.h"
#include "shell_test_support.h"
#include "support/global_context.h"

namespace trelvano::app::test {
namespace {

// The tests trigger the window's menu actions, answer the questions from a timer and then check
// three things: the marker on disk, the recorded restart and exit, and the checked menu entry. A
// window takes its mode from the marker when it starts, so a test prepares the marker before
// startWindow. The fixture removes the marker before and after each test, whatever form it was
// left in. Restart and exit are recorded and return, so the window lives on and can be examined or
// used again.
const QString kConfirmation = QStringLiteral("对工作模式的更改只有在环境重新启动后才能生效，是否继续？");

// The marker may be a file, a symbolic link or a folder with content. isDir() follows links, so
// the second check sends a link to QFile::remove, which drops the link and not its target. A
// missing marker is no error.
void removeMarker() {
    const QString path = workModeMarkerPath();
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
        QDir(path).removeRecursively();
    } else {
        QFile::remove(path);
    }
}

// Opening for writing creates the file, and it stays empty: its existence alone selects the
// motion-capture mode.
void createEmptyMarker() {
    QFile marker(workModeMarkerPath());
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
}

// Gives the same empty array for a missing marker and an empty one, so existence has to be checked
// separately.
QByteArray markerBytes() {
    QFile marker(workModeMarkerPath());
    return marker.open(QIODevice::ReadOnly) ? marker.readAll() : QByteArray();
}

class WorkModeTest : public testing::Test {
protected:
    void SetUp() override {
        sdk::test::freshWorld();
        removeMarker();
    }
    // Runs even when an assertion has ended the test early, so the next start does not find this
    // test's marker.
    void TearDown() override { removeMarker(); }

    // Needs a window from startWindow and an action of that name; both are dereferenced unchecked.
    QAction& action(const char* name) { return *child<QAction>(*window_, name); }
    void expectMenuShows(WorkMode mode) {
        EXPECT_EQ(action("action_SingleDev").isChecked(), mode == kBluetoothMode);
        EXPECT_EQ(action("action_MultiDev").isChecked(), mode == kMotionCaptureMode);
    }

    // Declared before window_ and therefore destroyed after it: a process end requested while the
    // window goes away still reaches the recorder.
    RecordedProcessEnds ends_;
    std::unique_ptr<TrelvanoBLE> window_;
};

TEST_F(WorkModeTest, MarkerLiesBesideTheProgramDirectory) {
    // The name is joined without a slash: a program in /opt/tools has its marker at
    // /opt/toolsNOLT_WorkMode__IMU, next to the directory. The same name inside the directory must
    // have no effect, which the file created next shows.
    EXPECT_EQ(workModeMarkerPath(), QCoreApplication::applicationDirPath() + "NOLT_WorkMode__IMU");
    QFile inside(QCoreApplication::applicationDirPath() + "/NOLT_WorkMode__IMU");
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    EXPECT_EQ(workModeAtStartUp(), kBluetoothMode);
    inside.remove();
    createEmptyMarker();
    EXPECT_EQ(workModeAtStartUp(), kMotionCaptureMode);
}

TEST_F(WorkModeTest, ConfirmedSwitchWritesOrRemovesTheMarkerAndRestarts) {
    window_ = startWindow(3);
    expectMenuShows(kBluetoothMode);
    {
        // Must exist before trigger(), which returns once the question is closed. The block ends
        // this watcher before the second one starts, or both would answer the later box.
        MessageBoxAnswers answers({QMessageBox::Yes});
        action("action_MultiDev").trigger();
        EXPECT_EQ(answers.titles, QStringList{"提示"});
        EXPECT_EQ(answers.texts, QStringList{kConfirmation});
    }
    // 8 signs, the 18 characters of the name and 8 signs make 34 bytes, with no line end or NUL
    // after them.
    EXPECT_EQ(markerBytes(), QByteArray("----!!!!NOLT_WorkMode::IMU!!!!----"));
    EXPECT_EQ(markerBytes().size(), 34);
    EXPECT_EQ(ends_.events, (std::vector<std::string>{"restart", "exit 0"}));

    ends_.events.clear();
    // The second window is built before the assignment destroys the first, so both exist for a
    // moment.
    window_ = startWindow(3);
    expectMenuShows(kMotionCaptureMode);
    MessageBoxAnswers answers({QMessageBox::Yes});
    action("action_SingleDev").trigger();
    EXPECT_FALSE(QFileInfo::exists(workModeMarkerPath()));
    EXPECT_EQ(ends_.events, (std::vector<std::string>{"restart", "exit 0"}));
}

TEST_F(WorkModeTest, NoOrTheRunningModeChangesNothing) {
    window_ = startWindow(3);
    // There is one answer for one question. If choosing the running mode asked as well, that box
    // would be recorded too and the size would be 2.
    MessageBoxAnswers answers({QMessageBox::No});
    action("action_MultiDev").trigger();
    EXPECT_EQ(answers.texts, QStringList{kConfirmation});
    action("action_SingleDev").trigger();  // the running mode: no question
    EXPECT_EQ(answers.texts.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(workModeMarkerPath()));
    EXPECT_TRUE(ends_.events.empty());
    expectMenuShows(kBluetoothMode);
}

// Return on the question must not answer it: neither button is the default.
TEST_F(WorkModeTest, ReturnDoesNotAnswerTheConfirmation) {
    window_ = startWindow(3);
    QStringList defaults;
    bool openAfterReturn = false;
    QTimer watcher;
    watcher.setInterval(5);
    // MessageBoxAnswers would click at once, but here the box has to be inspected and sent keys
    // before it is answered.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        // Stopped before the box is touched, so a later tick does not handle it a second time.
        watcher.stop();
        for (QAbstractButton* button : box->buttons()) {
            if (qobject_cast<QPushButton*>(button)->isDefault()) defaults << button->text();
        }
        // Keys go to the child with the focus, as they would for a user, or to the box itself when
        // no child has it.
        QWidget* focus = box->focusWidget() != nullptr ? box->focusWidget() : box;
        QTest::keyClick(focus, Qt::Key_Return);
        QTest::keyClick(focus, Qt::Key_Enter);
        openAfterReturn = box->isVisible();
        // If a key closed the box there is nothing left to click; otherwise No closes it so that
        // trigger() can return.
        if (openAfterReturn) box->button(QMessageBox::No)->click();
    });
    watcher.start();
    action("action_MultiDev").trigger();

    EXPECT_EQ(defaults, QStringList());
    EXPECT_TRUE(openAfterReturn);
    EXPECT_FALSE(QFileInfo::exists(workModeMarkerPath()));
    EXPECT_TRUE(ends_.events.empty());
    expectMenuShows(kBluetoothMode);
}

// A way to make writing or removing the marker fail. breakMarker also decides the mode the window
// starts in, so runningMode has to match what it leaves on disk.
struct MarkerFailure {
    const char* name;
    WorkMode runningMode;
    std::function<void()> breakMarker;
    const char* message;
};

class WorkModeFailureTest : public WorkModeTest, public testing::WithParamInterface<MarkerFailure> {};

TEST_P(WorkModeFailureTest, IsShownAndNothingRestarts) {
    const MarkerFailure& failure = GetParam();
    failure.breakMarker();
    window_ = startWindow(3);
    expectMenuShows(failure.runningMode);

    // Yes confirms the switch, then Ok closes the error box. The action triggered is that of the
    // mode not running, as the running one asks nothing.
    MessageBoxAnswers answers({QMessageBox::Yes, QMessageBox::Ok});
    action(failure.runningMode == kBluetoothMode ? "action_MultiDev" : "action_SingleDev").trigger();
    // Fatal, because texts[1] is read next.
    ASSERT_EQ(answers.texts.size(), 2);
    EXPECT_TRUE(answers.texts[1].startsWith(QString::fromUtf8(failure.message)))
        << answers.texts[1].toStdString();
    EXPECT_TRUE(answers.texts[1].contains(workModeMarkerPath()));
    EXPECT_TRUE(ends_.events.empty());
    expectMenuShows(failure.runningMode);
}

INSTANTIATE_TEST_SUITE_P(Marker, WorkModeFailureTest,
                         testing::Values(MarkerFailure{"WriteIntoAMissingFolder", kBluetoothMode,
                                                       [] {
                                                           // The link points into a folder that does not exist.
                                                           // Such a link does not count as an existing marker,
                                                           // so the window starts in Bluetooth mode, and
                                                           // writing through it fails whatever the user's
                                                           // rights.
                                                           QFile::link(
                                                               QDir::tempPath() + "/no-such-folder/marker",
                                                               workModeMarkerPath());
                                                       },
                                                       "无法写入工作模式文件"},
                                         MarkerFailure{"RemoveAFolderWithContent", kMotionCaptureMode,
                                                       [] {
                                                           // A folder counts as an existing marker and starts
                                                           // the motion-capture mode; the file inside keeps it
                                                           // from being removed as a file or as an empty
                                                           // folder.
                                                           QDir().mkpath(workModeMarkerPath());
                                                           QFile content(workModeMarkerPath() + "/content");
                                                           content.open(QIODevice::WriteOnly);
                                                       },
                                                       "无法删除工作模式文件"}),
                         [](const testing::TestParamInfo<MarkerFailure>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(WorkModeTest, MotionCaptureModeShowsItsPageAndSelectButtons) {
    createEmptyMarker();
    window_ = startWindow(3);
    EXPECT_EQ(tabTitles(*child<QTabWidget>(*window_, "tabWidget")), QStringList{"动捕模式"});
    for (int row = 0; row < 3; ++row) EXPECT_EQ(rowButton(*window_, row).text(), "选中");

    // The pick hands the sensor to the motion-capture page.
    const std::string printed = sdk::test::captureStdout([&] { clickRowButton(*window_, 1); });
    // Rows count from 0, so row 1 is the second sensor; column 4 holds the buttons.
    EXPECT_EQ(printed,
              "click row:1 column:4   Text: Sensor_02 C4:7F:0E:21:5A:02 \r\n"
              "addBleSensor Name: Sensor_02  bleMac: C4:7F:0E:21:5A:02 \n");
}

// In motion-capture mode, with no sensor in use, a search first makes the SDK forget what it saw
// before, so a sensor that stopped advertising leaves the table; the Bluetooth mode keeps it.
class WorkModeSearchTest : public WorkModeTest, public testing::WithParamInterface<WorkMode> {};

TEST_P(WorkModeSearchTest, SecondSearchListsWhatTheCacheKeeps) {
    if (GetParam() == kMotionCaptureMode) createEmptyMarker();
    window_ = startWindow(3);
    // The sensor falls silent after the first search has listed it, so from here it can come only
    // from what was remembered.
    ble::sim::world().setAdvertising("hci0-C4:7F:0E:21:5A:02", false);
    child<QPushButton>(*window_, "PB_searchBLEDevices")->click();

    QStringList names;
    // cellText gives "" where a row has no item. In motion-capture mode Sensor_03 moves up to row
    // 1 and row 2 reads as empty, so three rows can be compared in both modes.
    for (int row = 0; row < 3; ++row) names << cellText(*window_, row, 0);
    EXPECT_EQ(names, GetParam() == kMotionCaptureMode ? (QStringList{"Sensor_01", "Sensor_03", ""})
                                                      : (QStringList{"Sensor_01", "Sensor_02", "Sensor_03"}));
}

INSTANTIATE_TEST_SUITE_P(Modes, WorkModeSearchTest, testing::Values(kBluetoothMode, kMotionCaptureMode),
                         [](const testing::TestParamInfo<WorkMode>& info) {
                             return std::string(info.param == kBluetoothMode ? "Bluetooth" : "MotionCapture");
                         });

TEST_F(WorkModeTest, ExitAndCloseEndTheProcessWithoutRestart) {
    window_ = startWindow(3);
    // The flag is global; had it been set already, the check after the action would prove nothing.
    ASSERT_FALSE(g_exitFlag);
    action("actionExit").trigger();
    EXPECT_TRUE(g_exitFlag);
    EXPECT_EQ(ends_.events, std::vector<std::string>{"exit 0"});

    // The recorded exit returned, so the same window is still there to be closed. Clearing the
    // list shows that closing asks for its own process end.
    ends_.events.clear();
    window_->close();
    EXPECT_EQ(ends_.events, std::vector<std::string>{"exit 0"});
}

}  // namespace
}  // namespace trelvano::app::test
