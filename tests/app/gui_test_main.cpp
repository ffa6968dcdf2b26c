// Entry point of the widget tests: the QApplication exists for the whole run.
#include <gtest/gtest.h>

#include <QApplication>

#include "views/view_renderer.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The renderer as the program chooses it, before the first window.
    viewRenderer();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
