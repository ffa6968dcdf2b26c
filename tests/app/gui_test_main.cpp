// Entry point of the widget tests: the QApplication exists for the whole run.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/exit_stops.h"
#include "views/view_renderer.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The renderer as the program chooses it, before the first window.
    viewRenderer();
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // The tests end as the program does: the 3D views' rendering, the notification pumps and the
    // workers stop before the application and the static objects go.
    runExitStops();
    return failed;
}
