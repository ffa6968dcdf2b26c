/*
 * The work mode is stored as the mere presence of a file: start-up tests for it, and the other two
 * functions create or delete it at the same path. Its content is not read here.
 */
#include "shell/work_mode_marker.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

const QByteArray kMarkerContent = QByteArrayLiteral("----!!!!NOLT_WorkMode::IMU!!!!----");

}  // namespace

QString workModeMarkerPath() {
    // The directory path has no trailing slash, so "/opt/app" gives "/opt/appNOLT_WorkMode__IMU".
    return QCoreApplication::applicationDirPath() + QStringLiteral("NOLT_WorkMode__IMU");
}

WorkMode workModeAtStartUp() {
    return QFileInfo::exists(workModeMarkerPath()) ? kMotionCaptureMode : kBluetoothMode;
}

QString writeWorkModeMarker() {
    QFile file(workModeMarkerPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return file.errorString();
    // A short write or a failed flush, as on a full disk, counts as failure.
    if (file.write(kMarkerContent) != kMarkerContent.size() || !file.flush()) return file.errorString();
    file.close();
    return file.error() == QFileDevice::NoError ? QString() : file.errorString();
}

QString removeWorkModeMarker() {
    QFile file(workModeMarkerPath());
    // exists() follows links and is false for a dangling one, so the link itself is tested too.
    if (!QFileInfo(file).exists() && !QFileInfo(file).isSymLink()) return QString();
    return file.remove() ? QString() : file.errorString();
}
