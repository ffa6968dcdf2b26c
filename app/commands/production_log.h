// The production log: the test's table as a CSV file in the production-log folder.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// One line per row, UTF-8, each cell followed by a comma and each line by CR LF. A cell that
// holds a comma, a double quote or a line break is put in double quotes, its quotes doubled.
QByteArray productionLogCsv(const QVector<QStringList>& rows);

// Writes content as a new file "<baseName>.csv" in folder, creating the folder; when a file of
// that name exists, as "<baseName>_2.csv", "<baseName>_3.csv" and so on, so no log is replaced.
// The file's name without folder, or an empty text when nothing could be written.
QString writeProductionLog(const QString& folder, const QString& baseName, const QByteArray& content);
