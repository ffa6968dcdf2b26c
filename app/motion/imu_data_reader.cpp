/*
 * Joins the three sensors' data files into rows, one record per sensor and row, and hands each row
 * to a callback. All files are opened and judged first, because the record limit and the check for
 * sensors apart compare them with each other. What was found on the way is collected in
 * ImuReadResult, which complete() judges and describeImuReadProblems() puts into words.
 */
#include "motion/imu_data_reader.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr std::size_t kSensors = kPartsInRowOrder.size();

// The records the recording can have written (see kImuRecordsBeyondCount).
std::int64_t recordsOfRecording(std::uint32_t headerFrames, const std::array<ImuDataFile, kSensors>& files) {
    // The longest file numbered to its end decides. -1 means there is none, and then the header's
    // count is used, which is 0 in the header of a new recording.
    std::int64_t numbered = -1;
    for (const ImuDataFile& file : files) {
        if (file.state == ImuDataFileState::Open && file.numberedToItsEnd)
            numbered = std::max(numbered, file.records);
    }
    return numbered >= 0 ? numbered : headerFrames;
}

// A file not numbered to its end, and longer than the recording can have written, counts as
// missing.
void refuseFilesBeyondRecording(std::uint32_t headerFrames, std::array<ImuDataFile, kSensors>& files) {
    // Needs all three files opened, since one file's numbering sets the limit for the others.
    const std::int64_t limit = recordsOfRecording(headerFrames, files) + kImuRecordsBeyondCount;
    for (ImuDataFile& file : files) {
        if (file.state == ImuDataFileState::Open && !file.numberedToItsEnd && file.records > limit) {
            file.state = ImuDataFileState::BeyondRecording;
            file.file.reset();
        }
    }
}

// Each sensor's first time from the nearest other sensor's, where that is too far.
void markSensorsApart(const std::array<ImuDataFile, kSensors>& files, ImuReadResult& result) {
    // A first time of 0 means no record or no usable time, so such a sensor is not compared.
    const auto timed = [&files](std::size_t k) {
        return files[k].state == ImuDataFileState::Open && files[k].firstTimeMs > 0;
    };
    for (std::size_t k = 0; k < kSensors; ++k) {
        if (!timed(k)) continue;
        std::optional<std::uint64_t> nearest;
        for (std::size_t j = 0; j < kSensors; ++j) {
            if (j == k || !timed(j)) continue;
            const std::uint64_t a = files[k].firstTimeMs, b = files[j].firstTimeMs;
            // Subtracts the smaller from the larger, since an unsigned difference would wrap
            // around below zero.
            nearest = std::min(nearest.value_or(UINT64_MAX), a > b ? a - b : b - a);
        }
        // First times of 5000, 5010 and 905000 ms give nearest distances of 10, 10 and 899990 ms,
        // so only the third can stand apart, by 899.99 s. With just two timed sensors the distance
        // is shared, and both are marked or neither. A single one has nothing to compare with and
        // is never marked.
        if (nearest && *nearest > kImuSensorsApartMs) result.sensors[k].secondsApart = *nearest / 1000.0;
    }
}

// Looks at the 16 values of a row only; the frame's other groups are not counted.
std::int64_t invalidValuesOf(const RTTRANS_BLE2RMT& frame) {
    const ImuRowValues values = imuRowValues(frame);
    return std::count_if(values.begin(), values.end(),
                         [](float value) { return !isPlausibleImuValue(value); });
}

QString sensorName(std::size_t k) { return g_partNameMap.value(kPartsInRowOrder[k]); }

}  // namespace

// The limit itself still passes; NaN and infinities do not.
bool isPlausibleImuValue(double value) {
    return std::isfinite(value) && std::abs(value) <= kLargestPlausibleValue;
}

// The order is that of the CSV column names, with the angular rate before the acceleration,
// whereas the frame struct holds them the other way round. A change here has to be made in
// imuCsvHeaderLine too.
ImuRowValues imuRowValues(const RTTRANS_BLE2RMT& f) {
    return {f.quat[0], f.quat[1], f.quat[2],  f.quat[3],  f.euler[0], f.euler[1], f.euler[2], f.gyro[0],
            f.gyro[1], f.gyro[2], f.accel[0], f.accel[1], f.accel[2], f.mag[0],   f.mag[1],   f.mag[2]};
}

// Sensors apart and invalid values do not count against completeness. A recording of 0 frames is
// complete when its three files open and hold nothing after the head.
bool ImuReadResult::complete() const {
    return headerFrames == rows &&
           std::all_of(sensors.begin(), sensors.end(), [this](const ImuSensorRead& sensor) {
               return sensor.state == ImuDataFileState::Open && sensor.records == rows &&
                      sensor.partialBytes == 0;
           });
}

// The header is left untouched when the file does not open. With a wrong magic it is filled all
// the same, so a caller may still use its frame count, as the CSV export does.
ImuHeaderRead readImuDataHeader(const QString& rawPath, ImuDataHeader& header) {
    const ImuFilePtr file = openRegularFileForReading(rawPath);
    if (!file) return ImuHeaderRead::CannotOpen;
    header = ImuDataHeader{};
    if (std::fread(&header, sizeof header, 1, file.get()) != 1) return ImuHeaderRead::TooShort;
    return header.magic == kImuDataMagic ? ImuHeaderRead::Ok : ImuHeaderRead::WrongMagic;
}

ImuReadResult readImuDataFiles(std::uint32_t frameCount, const QString& rawPath,
                               const ImuRowCallback& callback) {
    ImuReadResult result;
    result.headerFrames = frameCount;
    std::array<ImuDataFile, kSensors> files;
    for (std::size_t k = 0; k < kSensors; ++k)
        files[k] = openImuDataFile(imuDataFilePath(rawPath, kPartsInRowOrder[k]));
    // Has to come before the states are copied into the result below.
    refuseFilesBeyondRecording(frameCount, files);
    std::int64_t rows = 0;
    for (std::size_t k = 0; k < kSensors; ++k) {
        const ImuDataFile& file = files[k];
        ImuSensorRead& sensor = result.sensors[k];
        sensor.state = file.state;
        sensor.bytes = file.bytes;
        sensor.records = file.records;
        sensor.partialBytes = file.partialBytes;
        // The longest usable file sets the number of rows; shorter ones are filled up with zeros.
        rows = std::max(rows, sensor.frames());
    }
    // Row numbers have 32 bits; without the cap, 4294967296 rows would become 0.
    result.rows = static_cast<std::uint32_t>(std::min<std::int64_t>(rows, UINT32_MAX));
    // Has to run before the rows are read, as secondsApart decides there how a sensor's time is
    // used.
    markSensorsApart(files, result);

    // Each sensor's times count from its own first record; those of a sensor apart from the
    // others give a row its time only when no other sensor has a record in it.
    std::array<std::uint64_t, kSensors> base{};
    // Kept from row to row, so a row without any time repeats the one before it.
    std::int64_t elapsedMs = 0;
    std::array<RTTRANS_BLE2RMT, kSensors> decoded{};
    for (std::uint32_t row = 0; row < result.rows; ++row) {
        std::optional<std::int64_t> together, apart;
        for (std::size_t k = 0; k < kSensors; ++k) {
            // Cleared for each row, so a sensor that has ended or cannot be read gives zeros and
            // not its previous frame.
            decoded[k] = RTTRANS_BLE2RMT{};
            ImuSensorRead& sensor = result.sensors[k];
            if (row >= sensor.frames()) continue;
            ImuDataRecord record{};
            // No seek is needed: each file stands at its first record and advances by one record
            // per row.
            if (std::fread(&record, sizeof record, 1, files[k].file.get()) != 1) continue;
            const std::uint64_t time = record.timeMs;
            // 0 stands for not yet set, so a record without a time does not become the base.
            if (base[k] == 0) base[k] = time;
            // Among sensors of the same kind the last one in row order wins. The difference
            // becomes signed, so a time of 4990 after a base of 5000 gives -10 and not a huge
            // number.
            if (time > 0)
                (sensor.secondsApart > 0 ? apart : together) = static_cast<std::int64_t>(time - base[k]);
            decodeRealtimeFrame(record.frame, decoded[k]);
            sensor.invalidValues += invalidValuesOf(decoded[k]);
        }
        // With 20 ms from a sensor in step and 35 ms from one apart, the row gets 20; with only
        // the latter, 35.
        elapsedMs = together.value_or(apart.value_or(elapsedMs));
        // A false return ends the reading early. result.rows keeps the full count, while
        // invalidValues then covers just the rows read so far.
        if (!callback(static_cast<double>(elapsedMs) / 1000, decoded[0], decoded[1], decoded[2])) break;
    }
    return result;
}

// Returns an empty list when there is nothing to report. One sensor can give several lines, since
// its times and values are looked at after its state.
QStringList describeImuReadProblems(const ImuReadResult& read) {
    QStringList lines;
    if (read.headerFrames != read.rows) {
        lines << QStringLiteral("文件头记录了 %1 帧，数据文件中有 %2 帧。")
                     .arg(read.headerFrames)
                     .arg(read.rows);
    }
    // Shared ending for files that gave no frames. BeyondRecording has its own sentence, as it
    // names the frames found.
    const QString none = QStringLiteral("（0 帧），其数值均为 0。");
    for (std::size_t k = 0; k < kSensors; ++k) {
        const QString sensor = sensorName(k);
        const ImuSensorRead& file = read.sensors[k];
        switch (file.state) {
            case ImuDataFileState::CannotOpen:
                lines << QStringLiteral("%1的数据文件无法打开").arg(sensor) + none;
                break;
            case ImuDataFileState::NotARegularFile:
                lines << QStringLiteral("%1的数据文件不是普通文件").arg(sensor) + none;
                break;
            case ImuDataFileState::ShorterThanHead:
                lines << QStringLiteral("%1的数据文件只有 %2 字节，短于文件头").arg(sensor).arg(file.bytes) +
                             none;
                break;
            case ImuDataFileState::WrongHead:
                lines << QStringLiteral("%1的数据文件格式错误").arg(sensor) + none;
                break;
            case ImuDataFileState::BeyondRecording:
                lines << QStringLiteral("%1的数据文件有 %2 帧，超出记录可能的长度，其数值均为 0。")
                             .arg(sensor)
                             .arg(file.records);
                break;
            case ImuDataFileState::Open:
                // Measured against the rows, not the header: 98 records in 100 rows are reported
                // even if the header says 98.
                if (file.records < read.rows)
                    lines << QStringLiteral("%1的数据文件只有 %2 帧，其后的数值为 0。")
                                 .arg(sensor)
                                 .arg(file.records);
                if (file.partialBytes > 0)
                    lines << QStringLiteral("%1的数据文件末尾有 %2 字节不足一帧，已略去。")
                                 .arg(sensor)
                                 .arg(file.partialBytes);
                break;
        }
        if (file.secondsApart > 0) {
            lines << QStringLiteral("%1的第一帧时间与其他传感器相差 %2 秒，不像同一次记录的数据。")
                         .arg(sensor)
                         .arg(file.secondsApart);
        }
        if (file.invalidValues > 0) {
            // The limit is printed in fixed form without decimals, so it does not appear with an
            // exponent.
            lines << QStringLiteral("%1的数据中有 %2 个数值无效（非有限数或绝对值超过 %3）。")
                         .arg(sensor)
                         .arg(file.invalidValues)
                         .arg(kLargestPlausibleValue, 0, 'f', 0);
        }
    }
    return lines;
}
