// The GUI program: one instance per user, the main window on the compiled-in theme.
#include <QApplication>
#include <QPixmap>
#include <QSplashScreen>
#include <cstdio>

#include "motion/imu_worker_object.h"
#include "shell/single_instance.h"
#include "shell/startup.h"
#include "shell/trelvano_ble.h"
#include "support/app_globals.h"
#include "support/chinese_fonts.h"
#include "views/view_renderer.h"

int main(int argc, char** argv) {
    // Diagnostics go to standard output line by line, also into a pipe or a log file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    printAttitudeSelfTest();

    QApplication application(argc, argv);
    const bool restarted = takeRestartMark();
    if (!isFirstInstance(restarted ? kRestartLockWaitMs : 0)) return 0;
    qRegisterMetaType<WorkerStatus>("WorkerStatus");

    // Before the first window, with which the OpenGL driver sets itself up.
    viewRenderer();
    substituteChineseFonts();
    setApplicationPaths(QCoreApplication::applicationDirPath());

    QSplashScreen splash(QPixmap(g_appDir + QStringLiteral("/Resources/Images/TrelvanoSplash.png")));
    splash.show();

    QString styleSheet;
    if (readStyleSheet(QLatin1String(kApplicationStyleSheet), &styleSheet))
        application.setStyleSheet(styleSheet);

    TrelvanoBLE window(nullptr);
    window.show();
    splash.finish(&window);
    return application.exec();
}
