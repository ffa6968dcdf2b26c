// File names of the CSV recordings. The names they are built from (device names, names of the
// recordings stored on a sensor) come from the sensor, so they are made safe first.
#pragma once

#include <QDateTime>
#include <QString>

// name made fit to stand inside a file name: path separators, control characters (NUL
// included) and ".." replaced by "_", at most kRecordNameLength characters, "unnamed" when
// nothing is left. A plain name such as "Sensor_01" stays as it is.
constexpr int kRecordNameLength = 64;
QString safeRecordName(const QString& name);

// dir + "yyMMdd_hhmmss" of at + "_" + the safe form of name + ".csv"; when that file exists,
// the same with "_2", "_3" and so on before ".csv", the first that does not. dir ends with "/".
QString recordFilePath(const QString& dir, const QDateTime& at, const QString& name);
