// Reading a motion-capture recording back, for the viewer and the CSV export. The files may
// come from anywhere: nothing read here is trusted beyond what the files hold.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "motion/imu_data_format.h"

enum class ImuHeaderRead { Ok, CannotOpen, WrongFormat };

// Reads the header of a ".raw" file; WrongFormat when it is shorter than a header or its magic is
// not kImuDataMagic (the other fields are not examined).
ImuHeaderRead readImuDataHeader(const QString& rawPath, ImuDataHeader& header);

// One row: the time in seconds since the first record and the decoded frames of hip, left foot
// and right foot.
using ImuRowCallback = std::function<void(double seconds, const RTTRANS_BLE2RMT& hip,
                                          const RTTRANS_BLE2RMT& leftFoot, const RTTRANS_BLE2RMT& rightFoot)>;

struct ImuReadResult {
    std::uint32_t headerFrames = 0;  // the count the header gives
    std::uint32_t rows = 0;          // rows handed to the callback
    bool complete() const { return rows == headerFrames; }
};

// Reads the ".dat" files beside rawPath ("_0b", "_13", "_14"): up to frameCount rows, but no
// more than every data file that opens holds. A data file that does not open gives zeros for its
// sensor; with none open there is nothing to read.
ImuReadResult readImuDataFiles(std::uint32_t frameCount, const QString& rawPath,
                               const ImuRowCallback& callback);
