// Counts this process's threads by the name they carry.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

// The threads of this process whose name begins with prefix.
inline int threadsNamed(const char* prefix) {
    int threads = 0;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly)) threads += comm.readAll().startsWith(prefix);
    }
    return threads;
}
