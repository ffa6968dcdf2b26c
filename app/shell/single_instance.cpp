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

// Never freed: the lock must outlive everything the process holds, the sockets included, so
// that the next instance takes it only once the whole process is gone.
QLockFile* g_instanceLock = nullptr;

}  // namespace

QString singleInstanceLockPath() {
    QString directory = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (directory.isEmpty()) directory = QDir::tempPath();
    return directory + QLatin1Char('/') + QString::fromStdWString(g_singleInstanceMutexName) +
           QStringLiteral(".lock");
}

bool isFirstInstance(int waitMs) {
    auto* lock = new QLockFile(singleInstanceLockPath());
    lock->setStaleLockTime(0);
    if (!lock->tryLock(waitMs)) {
        delete lock;
        return false;
    }
    g_instanceLock = lock;
    return true;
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
