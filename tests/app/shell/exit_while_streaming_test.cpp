// Every way out of the program while three sensors stream into their device tabs: each round is
// a child process that starts the main window on the simulated sensors, connects Sensor_01 to
// Sensor_03, starts real-time data on each (on the real clock, as the program runs, so that
// frames come and views draw while the process ends) and then chooses Exit, closes the window,
// or has the window system ask it to close. Every round ends with exit code 0.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <cstdlib>

#include "sdk_test_support.h"
#include "shell/process_control.h"
#include "shell/trelvano_ble.h"
#include "shell_test_support.h"
#include "window_system_close.h"

namespace trelvano::app::test {
namespace {

constexpr int kRounds = 10;
const QStringList kSensors = {"Sensor_01", "Sensor_02", "Sensor_03"};

enum class WayOut { ExitAction, CloseWindow, WindowSystemClose };

// In the child: the program streaming on three sensors, then the way out. Any other end is a
// distinct exit code.
void streamThenLeave(WayOut way) {
    // Found and connected on the virtual clock, which takes no time.
    ble::sim::World& world = sdk::test::freshWorld();
    auto window = startWindow(kSensors.size());
    for (int row = 0; row < kSensors.size(); ++row) {
        if (cellText(*window, row, 0) != kSensors[row]) std::_Exit(2);
        clickRowButton(*window, row);
    }
    world.useVirtualClock(false);
    const QList<QWidget*> panels = window->findChildren<QWidget*>(QStringLiteral("parsertframe_instance"));
    if (panels.size() != kSensors.size()) std::_Exit(3);
    for (QWidget* panel : panels) child<QPushButton>(*panel, "PB_tx")->click();
    const bool streaming = waitFor([&] {
        for (QWidget* panel : panels) {
            if (child<QLineEdit>(*panel, "LE_fn")->text().toInt() < 20) return false;
        }
        return true;
    });
    if (!streaming) std::_Exit(4);
    // The first tab's view has been on screen; the last tab's view draws its sensor's frames.
    deviceTabs(*window).setCurrentIndex(kSensors.size() - 1);
    waitFor([&] { return deviceTabs(*window).currentWidget()->isVisible(); });

    processControl().exitProcess = endProcess;  // the program's own end
    switch (way) {
        case WayOut::ExitAction:
            child<QAction>(*window, "actionExit")->trigger();
            break;
        case WayOut::CloseWindow:
            window->close();
            break;
        case WayOut::WindowSystemClose:
            // The request comes as an X event, as the close button of a window manager sends it.
            if (!sendWindowSystemClose(window->winId())) std::_Exit(6);
            waitFor([] { return false; });
            std::_Exit(7);  // the request did not end the program
    }
    std::_Exit(5);  // the way out returned
}

TEST(ExitWhileStreamingTest, EveryExitAndCloseEndsWithCodeZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int round = 0; round < kRounds; ++round) {
        const WayOut way = round % 2 == 0 ? WayOut::ExitAction : WayOut::CloseWindow;
        SCOPED_TRACE(way == WayOut::ExitAction ? "Exit" : "close");
        SCOPED_TRACE(round);
        EXPECT_EXIT(streamThenLeave(way), testing::ExitedWithCode(0), "");
    }
}

// Many close requests of the window system in a row, each to a program streaming from three
// sensors.
TEST(ExitWhileStreamingTest, EveryWindowSystemCloseEndsWithCodeZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EXIT(streamThenLeave(WayOut::WindowSystemClose), testing::ExitedWithCode(0), "");
    }
}

}  // namespace
}  // namespace trelvano::app::test
