/*
 * Turns a name and a time into a CSV path that is free at the moment of the call: recordFilePath
 * cleans the name through safeRecordName, then probes the disk and numbers the stem until nothing
 * stands there.
 */
#include "frames/record_file_name.h"

#include <QFileInfo>

#include "support/app_globals.h"

QString safeRecordName(const QString& name) {
    QString safe = name;
    for (QChar& c : safe) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('/') || c == QLatin1Char('\\')) {
            c = QLatin1Char('_');
        }
    }
    // Three dots become "_.", so a single dot can remain.
    while (safe.contains(QLatin1String(".."))) {
        safe.replace(QLatin1String(".."), QLatin1String("_"));
    }
    if (safe.size() > kRecordNameLength) {
        safe.truncate(kRecordNameLength);
        // The cut can fall inside a surrogate pair; dropping the lone first half then leaves 63
        // units.
        if (safe.at(safe.size() - 1).isHighSurrogate()) {
            safe.chop(1);
        }
    }
    return safe.isEmpty() ? QStringLiteral("unnamed") : safe;
}

QString recordFilePath(const QString& dir, const QDateTime& at, const QString& name) {
    const QString stem =
        dir + at.toString(QStringLiteral("yyMMdd_hhmmss")) + QLatin1Char('_') + safeRecordName(name);
    const QString extension = QLatin1Char('.') + QString::fromStdString(g_csvExtension);
    QString path = stem + extension;
    const auto taken = [](const QString& candidate) {
        const QFileInfo info(candidate);
        return info.exists() || info.isSymLink();  // a dangling link would be written through
    };
    for (int copy = 2; taken(path); ++copy) {
        path = stem + QLatin1Char('_') + QString::number(copy) + extension;
    }
    return path;
}
