// Entry point of the main window's tests: one QApplication with the Chinese fonts in place,
// and "config.json" beside the program with ports nobody else uses.
#include <gtest/gtest.h>

#include <QApplication>

#include "motion/imu_worker_object.h"
#include "shell_test_support.h"
#include "support/chinese_fonts.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    qRegisterMetaType<WorkerStatus>("WorkerStatus");  // as the program's start-up does
    substituteChineseFonts();
    trelvano::app::test::useFreePorts();
    trelvano::app::test::refuseProcessEnds();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
