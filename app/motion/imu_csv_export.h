// The CSV export of a motion-capture recording: one line of 50 column names, then one row per
// frame with the time in seconds, the row number from 1 and 16 values per sensor (hip, left
// foot, right foot): quaternion w x y z, Euler angles x y z, angular rate, acceleration and
// magnetic field x y z. Every field ends with a comma, every line with CR LF; numbers use Qt's
// default text-stream form (6 significant digits, "C" locale).
#pragma once

#include <QString>

#include "motion/imu_data_reader.h"

// The CSV file of the recording whose ".raw" file is rawPath: rawPath + ".csv".
QString imuCsvPath(const QString& rawPath);

// The header line, without its line end.
QString imuCsvHeaderLine();

enum class ImuCsvStatus {
    Written,
    CannotOpenData,   // the ".raw" file does not open
    WrongFormat,      // the ".raw" file is shorter than a header
    CannotCreateCsv,  // the CSV file does not open
    WriteFailed,      // a write to the CSV file failed
};

struct ImuCsvResult {
    ImuCsvStatus status = ImuCsvStatus::Written;
    ImuReadResult read;  // what the data files held
    QString error;       // why the CSV file was not written
};

// Writes (or replaces) the CSV file of the recording. A CSV file that could not be written whole
// is removed, so that it is never taken for an export.
ImuCsvResult exportImuCsv(const QString& rawPath);
