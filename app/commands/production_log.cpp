/*
 * Formats table rows as CSV and stores the bytes under a file name that is not yet taken.
 * productionLogCsv produces the content and writeProductionLog saves it, returning the name
 * actually used so that the caller can refer to it.
 */
#include "commands/production_log.h"

#include <QDir>
#include <QFile>

namespace {

constexpr int kMaxNameAttempts = 1000;

QString csvCell(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
        return text;
    }
    QString quoted = text;
    // Quotes are doubled before the outer pair is added, or that pair would be doubled too: a"b
    // becomes "a""b".
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

QByteArray productionLogCsv(const QVector<QStringList>& rows) {
    QString text;
    for (const QStringList& row : rows) {
        for (const QString& cell : row) text += csvCell(cell) + QLatin1Char(',');
        text += QLatin1String("\r\n");
    }
    return text.toUtf8();
}

QString writeProductionLog(const QString& folder, const QString& baseName, const QByteArray& content) {
    if (!QDir().mkpath(folder)) return QString();
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const QString name = baseName + (attempt == 1 ? QString() : QStringLiteral("_%1").arg(attempt)) +
                             QStringLiteral(".csv");
        QFile file(folder + QLatin1Char('/') + name);
        // NewOnly: a log that appeared meanwhile is not replaced either.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // A taken name leads to the next suffix, up to "_1000". Any other failure, such as a
            // folder without write permission, would repeat for each name, so it ends the search.
            if (file.exists()) continue;
            return QString();
        }
        // write may only fill QFile's buffer; flush makes a full disk show up here, while the
        // incomplete file can still be removed.
        const bool written = file.write(content) == content.size() && file.flush();
        file.close();
        if (!written) {
            file.remove();
            return QString();
        }
        return name;
    }
    return QString();
}
