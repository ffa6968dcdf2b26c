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

enum class ImuCsvStatus { Written, CannotOpenData, CannotCreateCsv };

struct ImuCsvResult {
    ImuCsvStatus status = ImuCsvStatus::Written;
    ImuReadResult read;  // rows written and the count the header gave
};

// Writes (or replaces) the CSV file of the recording.
ImuCsvResult exportImuCsv(const QString& rawPath);
