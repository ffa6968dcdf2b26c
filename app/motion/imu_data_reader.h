// Reading a motion-capture recording back, for the viewer and the CSV export. The files may
// come from anywhere, may be cut short or may miss: what the data files hold decides the rows,
// and every difference from the header is told.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>

#include "motion/imu_data_format.h"

enum class ImuHeaderRead { Ok, CannotOpen, TooShort, WrongMagic };

// Reads the header of a ".raw" file; only the magic is examined.
ImuHeaderRead readImuDataHeader(const QString& rawPath, ImuDataHeader& header);

// One row: the time in seconds since the first record and the decoded frames of hip, left foot
// and right foot. Returning false ends the read.
using ImuRowCallback = std::function<bool(double seconds, const RTTRANS_BLE2RMT& hip,
                                          const RTTRANS_BLE2RMT& leftFoot, const RTTRANS_BLE2RMT& rightFoot)>;

// Frames of a data file that could not be opened.
constexpr std::int64_t kImuFileMissing = -1;

struct ImuReadResult {
    std::uint32_t headerFrames = 0;  // the count the header gives
    std::uint32_t rows = 0;          // the whole records of the longest data file
    // The whole records of the hip's, left foot's and right foot's file, or kImuFileMissing.
    std::array<std::int64_t, 3> fileFrames{};
    // The header and every data file agree on the rows.
    bool complete() const;
};

// Reads the ".dat" files beside rawPath ("_0b", "_13", "_14"), one row per whole record of the
// longest of them. A sensor whose file is shorter or does not open has zeros in the rows it
// lacks.
ImuReadResult readImuDataFiles(std::uint32_t frameCount, const QString& rawPath,
                               const ImuRowCallback& callback);

// What an incomplete read found, one line each: the header's count against the rows, and each
// sensor whose file is shorter or missing, with the frames it holds.
QStringList describeImuReadProblems(const ImuReadResult& read);
