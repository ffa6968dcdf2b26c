// Reading a motion-capture recording back, for the viewer and the CSV export. The files may
// come from anywhere, may be cut short, damaged, of another format or missing: what the data
// files hold decides the rows, within what the recording can have written, and every difference
// from a whole recording is told.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>

#include "motion/imu_data_file.h"
#include "motion/imu_data_format.h"
#include "motion/imu_recording.h"

enum class ImuHeaderRead { Ok, CannotOpen, TooShort, WrongMagic };

// Reads the header of a ".raw" file; only the magic is examined.
ImuHeaderRead readImuDataHeader(const QString& rawPath, ImuDataHeader& header);

// One row: the time in seconds since the first record and the decoded frames of hip, left foot
// and right foot. Returning false ends the read.
using ImuRowCallback = std::function<bool(double seconds, const RTTRANS_BLE2RMT& hip,
                                          const RTTRANS_BLE2RMT& leftFoot, const RTTRANS_BLE2RMT& rightFoot)>;

// No value a sensor reports comes near this magnitude (g, degrees per second, mGauss, degrees);
// a value beyond it, or one that is not finite, comes from a damaged record.
constexpr double kLargestPlausibleValue = 1e6;
bool isPlausibleImuValue(double value);

// A sensor's values in a row as the CSV file has them: quaternion w x y z, Euler angles x y z,
// then angular rate, acceleration and magnetic field x y z.
using ImuRowValues = std::array<float, 16>;
ImuRowValues imuRowValues(const RTTRANS_BLE2RMT& frame);

// The records a recording can have written are those of its longest data file that is numbered
// to its end, else those its header counts. A header falls behind its files by the records of
// one flush interval at most (a process ended between the records and their count), so a file
// not numbered to its end may go beyond that count by twice those at the highest rate, 100 Hz;
// a longer one is of no recording.
constexpr std::int64_t kImuRecordsBeyondCount = static_cast<std::int64_t>(2 * kImuFlushIntervalMs / 10);

// The three records of a tick carry one time, so the data files of a recording begin at one
// time, and the first tick of the next recording comes more than the second that Start waits
// later. First records further apart than this are not of one recording.
constexpr std::uint64_t kImuSensorsApartMs = 1000;

struct ImuSensorRead {
    ImuDataFileState state = ImuDataFileState::CannotOpen;
    std::int64_t bytes = 0;          // the file's size, when it opened
    std::int64_t records = 0;        // the whole records it holds
    std::int64_t partialBytes = 0;   // after its last whole record
    std::int64_t invalidValues = 0;  // of its values in the rows: not plausible
    // Its first record's time from the nearest other sensor's, when further than
    // kImuSensorsApartMs; else 0.
    double secondsApart = 0;
    // The records that give rows: those of a file that was read.
    std::int64_t frames() const { return state == ImuDataFileState::Open ? records : 0; }
};

struct ImuReadResult {
    std::uint32_t headerFrames = 0;          // the count the header gives
    std::uint32_t rows = 0;                  // the whole records of the longest data file read
    std::array<ImuSensorRead, 3> sensors{};  // hip, left foot, right foot
    // The header and every data file agree on the rows, and no file ends in part of a record.
    bool complete() const;
};

// Reads the ".dat" files beside rawPath ("_0b", "_13", "_14"), one row per whole record of the
// longest of them. A file that is not a regular file, is shorter than a head, has another head
// or holds more records than the recording can have written counts as missing. A sensor whose
// file is shorter or missing has zeros in the rows it lacks. The rows' times come from the
// sensors whose first records agree.
ImuReadResult readImuDataFiles(std::uint32_t frameCount, const QString& rawPath,
                               const ImuRowCallback& callback);

// What a read found that a whole recording would not have, one line each: the header's count
// against the rows, and for each sensor why its file gave fewer frames or none, a partial record
// at its end, a first time apart from the others' and its invalid values. Empty for a whole
// recording.
QStringList describeImuReadProblems(const ImuReadResult& read);
