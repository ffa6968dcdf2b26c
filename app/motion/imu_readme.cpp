/*
 * Creates the folder's instruction text once: an existing file is left untouched, whatever it
 * holds, and the path is returned even when the new file cannot be opened.
 */
#include "motion/imu_readme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

QString writeImuReadmeFile(const QString& folder) {
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("README.txt"));
    if (QFileInfo::exists(path)) return path;
    QStringList lines = {QStringLiteral("1. 采集数据时请勿移动设备。"),
                         QStringLiteral("2. 采集数据时请勿打开其他程序。")};
    for (int n = 3; n <= 10; ++n) lines << QStringLiteral("%1. 采集数据时请勿关机。").arg(n);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(lines.join(QStringLiteral("\r\n")).toLocal8Bit());
    return path;
}
