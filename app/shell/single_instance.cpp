#include "shell/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include "support/app_globals.h"

namespace {

const char* const kRestartMark = "TRELVANO_BLE_RESTARTED";

// This instance's lock, in static storage and never destroyed: destroying it would remove the
// lock file at exit, while the process still holds its sockets and links, and the lock must
// outlive all of them, so that the next instance takes it only once the whole process is gone
// (it takes over the file left behind). As a union member the lock is never destroyed.
union InstanceLock {
    InstanceLock() : lock(singleInstanceLockPath()) { lock.setStaleLockTime(0); }
    ~InstanceLock() {}
    QLockFile lock;
};

}  // namespace

QString singleInstanceLockPath() {
    QString directory = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (directory.isEmpty()) directory = QDir::tempPath();
    return directory + QLatin1Char('/') + QString::fromStdWString(g_singleInstanceMutexName) +
           QStringLiteral(".lock");
}

bool isFirstInstance(int waitMs) {
    static InstanceLock instance;
    return instance.lock.isLocked() || instance.lock.tryLock(waitMs);
}

bool takeRestartMark() {
    const bool restarted = qEnvironmentVariableIsSet(kRestartMark);
    qunsetenv(kRestartMark);
    return restarted;
}

bool startRestartedInstance() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kRestartMark), QStringLiteral("1"));
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setProcessEnvironment(environment);
    return process.startDetached();
}
