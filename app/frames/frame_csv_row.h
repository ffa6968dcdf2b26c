// The CSV row of one decoded data frame: the time it was decoded, its frame number and one item
// per present group in bit order (the magnetometer calibration status has none).
#pragma once

#include <QDateTime>

#include "support/sensor_protocol.h"
#include "zqcsv/zqcsv.h"

// Adds the row's items to the file's current row.
void addFrameItems(ZQCSV_Handle* handle, const FrameBytes& frame, const QDateTime& decodedAt);
