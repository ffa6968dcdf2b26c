// Entry point of the motion-capture page's tests: the main window's test set-up, with the
// application paths filled in as the program's start-up fills them.
#include <gtest/gtest.h>

#include <QApplication>

#include "motion/imu_worker_object.h"
#include "shell/startup.h"
#include "shell_test_support.h"
#include "support/chinese_fonts.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    qRegisterMetaType<WorkerStatus>("WorkerStatus");  // as the program's start-up does
    substituteChineseFonts();
    setApplicationPaths(QCoreApplication::applicationDirPath());
    trelvano::app::test::useFreePorts();
    trelvano::app::test::refuseProcessEnds();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
