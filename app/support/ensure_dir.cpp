/*
 * Tests for the directory, then creates it, and blocks in a box only when both fail.
 */
#include "support/ensure_dir.h"

#include <QDir>
#include <QMessageBox>

void ensureDir(const QString& path, const QString& message) {
    if (QDir(path).exists() || QDir().mkpath(path) || message.isEmpty()) return;
    QMessageBox box(QMessageBox::Information, QString(), message);
    // Keeps markup characters in message literal.
    box.setTextFormat(Qt::PlainText);
    box.setStyleSheet(QStringLiteral("QPushButton { width:40px; height:20px; }"));
    box.exec();
}
