/*
 * Builds the text in two arg calls: three strings fill %1 to %3, then the count %4.
 */
#include "support/write_failure_text.h"

#include <QDir>

#include "support/errno_text.h"

QString writeFailureText(const QString& heading, const QString& path, int error, std::int64_t framesKept) {
    return QStringLiteral("%1\n%2\n%3\n已保存 %4 帧。")
        .arg(heading, QDir::toNativeSeparators(path), errnoText(error))
        .arg(framesKept);
}
