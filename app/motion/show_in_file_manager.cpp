/*
 * Sends one asynchronous D-Bus call and falls back to opening the containing folder, either at
 * once when there is no session bus or later when the reply is an error. The later fallback needs
 * a running event loop.
 */
#include "motion/show_in_file_manager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace {

constexpr int kShowItemsTimeoutMs = 10000;  // a file manager may be started for the call

void openFolderOf(const QString& filePath) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
}

}  // namespace

void showInFileManager(const QString& filePath) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(filePath);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The path is made absolute first, since a relative one would mean nothing in the file
    // manager's own working directory.
    call << QStringList{QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath()).toString()} << QString();
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(call, kShowItemsTimeoutMs), QCoreApplication::instance());
    // The path is captured by value because this function has returned by the time the answer
    // comes.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [filePath](QDBusPendingCallWatcher* answered) {
                         if (answered->isError()) openFolderOf(filePath);
                         // Deleted later, not here, because the watcher is still emitting its
                         // signal.
                         answered->deleteLater();
                     });
}
