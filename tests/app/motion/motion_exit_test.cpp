// The Exit action during a recording, in a child process that really ends: the data files it
// leaves hold complete headers.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <cstdio>
#include <cstdlib>

#include "imu_test_files.h"
#include "motion_test_support.h"
#include "sdk_test_support.h"
#include "shell/process_control.h"

namespace trelvano::app::test {
namespace {

// Records past the first periodic flush, then chooses Exit; the process ends there.
void recordThenExit() {
    sdk::test::freshWorld();
    enterMotionCaptureMode();
    auto window = startWindow(3);
    ImuWorkMode& page = motionPage(*window);
    for (int row = 0; row < 3; ++row) clickRowButton(*window, row);
    QPushButton& start = pageButton(page, "pushButton_StartRecord");
    if (!waitFor([&] { return start.isEnabled(); })) std::_Exit(2);
    start.click();
    const QLabel& count = *child<QLabel>(page, "label_RecordCount");
    if (!waitStreaming([&] { return count.text().toInt() >= 150; })) std::_Exit(3);
    processControl().exitProcess = endProcess;  // the program's own end
    child<QAction>(*window, "actionExit")->trigger();
}

TEST(MotionExitTest, ExitDuringARecordingLeavesCompleteHeaders) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    emptyImuDataFolder();
    EXPECT_EXIT(recordThenExit(), testing::ExitedWithCode(0), "");
    leaveMotionCaptureMode();

    const QStringList raws = rawFiles();
    ASSERT_EQ(raws.size(), 1);
    const DataFile raw = readDataFile(raws[0]);
    const std::uint32_t frames = raw.header.frameCount;
    EXPECT_GE(frames, 150u);
    expectHead(raw, frames);
    for (const char* suffix : {"_0b.dat", "_13.dat", "_14.dat"}) {
        const DataFile data = readDataFile(raws[0] + suffix);
        expectHead(data, frames);
        EXPECT_EQ(data.records.size(), frames) << suffix;
        EXPECT_EQ(data.bytes.size(), static_cast<int>(256 + 176 * frames)) << suffix;
    }
}

}  // namespace
}  // namespace trelvano::app::test
