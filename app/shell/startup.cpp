/*
 * Small start-up helpers; setApplicationPaths must run before anything that builds a path from the
 * globals it fills.
 */
#include "shell/startup.h"

#include <QFile>
#include <iostream>

#include "support/app_globals.h"
#include "views/attitude_math.h"

const char* const kApplicationStyleSheet = ":/QtWidgetsApplication1/Resources/aqua.qss";

void printAttitudeSelfTest() {
    float quaternion[4] = {0.0556f, 0.015f, 0.0045f, -0.9984f};  // w, x, y, z
    float euler[3] = {};
    quatToEuler(quaternion, euler);
    std::cout << "roll:" << euler[0] << " pitch:" << euler[1] << " yaw:" << euler[2] << std::endl;
}

void setApplicationPaths(const QString& appDir) {
    g_appDir = appDir;
    g_logoPath = appDir + QStringLiteral("/Resources/Images/TrelvanoLogo.png");
    // Ends in a slash, unlike g_appDir, so a file name can be appended directly.
    g_recordDir = appDir + QStringLiteral("/ExportAnimation/");
}

bool readStyleSheet(const QString& path, QString* text) {
    QFile file(path);
    // On failure *text is left as it was.
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    // The bytes "ab", NUL, "cd" give "ab"; without a NUL the whole file is kept.
    if (nul >= 0) bytes.truncate(nul);
    *text = QString::fromLatin1(bytes);
    return true;
}
