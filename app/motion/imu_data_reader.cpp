/*
 * Turns a recording on disk back into rows of decoded frames. The frame count passed to the row
 * reader is kept only for comparison; the sizes of the data files settle how many rows there are.
 * Each row takes the next record of every file that still has one and hands the three decoded
 * frames to the callback. The result carries the counts from which completeness is judged and the
 * messages are built.
 */
#include "motion/imu_data_reader.h"

#include <QFile>
#include <algorithm>
#include <cstdio>

namespace {

std::FILE* openForReading(const QString& path) {
    return std::fopen(QFile::encodeName(path).constData(), "rbe");
}

// Whole records after the head.
std::int64_t recordsIn(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return 0;
    const long size = std::ftell(file);
    if (size < kImuDataHeadSize) return 0;
    // The division drops a record that was cut short: 708 bytes are 452 after the head, which
    // makes 2 records with 100 bytes left over.
    return (size - kImuDataHeadSize) / static_cast<long>(sizeof(ImuDataRecord));
}

}  // namespace

bool ImuReadResult::complete() const {
    return headerFrames == rows && std::all_of(fileFrames.begin(), fileFrames.end(),
                                               [this](std::int64_t frames) { return frames == rows; });
}

ImuHeaderRead readImuDataHeader(const QString& rawPath, ImuDataHeader& header) {
    std::FILE* file = openForReading(rawPath);
    if (file == nullptr) return ImuHeaderRead::CannotOpen;
    header = ImuDataHeader{};
    const bool read = std::fread(&header, sizeof header, 1, file) == 1;
    std::fclose(file);
    if (!read) return ImuHeaderRead::TooShort;
    return header.magic == kImuDataMagic ? ImuHeaderRead::Ok : ImuHeaderRead::WrongMagic;
}

ImuReadResult readImuDataFiles(std::uint32_t frameCount, const QString& rawPath,
                               const ImuRowCallback& callback) {
    ImuReadResult result;
    result.headerFrames = frameCount;
    std::array<std::FILE*, 3> files{};
    std::int64_t rows = 0;
    for (std::size_t k = 0; k < files.size(); ++k) {
        files[k] = openForReading(imuDataFilePath(rawPath, kPartsInRowOrder[k]));
        if (files[k] == nullptr) {
            result.fileFrames[k] = kImuFileMissing;
            continue;
        }
        result.fileFrames[k] = recordsIn(files[k]);
        rows = std::max(rows, result.fileFrames[k]);
        // Counting left the position at the end of the file.
        std::fseek(files[k], kImuDataHeadSize, SEEK_SET);
    }
    result.rows = static_cast<std::uint32_t>(std::min<std::int64_t>(rows, UINT32_MAX));

    std::uint64_t base = 0;
    std::int64_t elapsedMs = 0;
    std::array<RTTRANS_BLE2RMT, 3> decoded{};
    for (std::uint32_t row = 0; row < result.rows; ++row) {
        for (std::size_t k = 0; k < files.size(); ++k) {
            // Cleared for each row, or a sensor past its last record would repeat its last frame.
            decoded[k] = RTTRANS_BLE2RMT{};
            if (files[k] == nullptr || row >= result.fileFrames[k]) continue;
            ImuDataRecord record{};
            if (std::fread(&record, sizeof record, 1, files[k]) != 1) continue;
            const std::uint64_t time = record.timeMs;
            // The first nonzero time becomes the zero point, so times 5000 and 5010 give 0 and
            // 0.01 seconds. A record with time 0 leaves the previous elapsed time in force.
            if (base == 0) base = time;
            if (time > 0) elapsedMs = static_cast<std::int64_t>(time - base);
            decodeRealtimeFrame(record.frame, decoded[k]);
        }
        if (!callback(static_cast<double>(elapsedMs) / 1000, decoded[0], decoded[1], decoded[2])) break;
    }
    for (std::FILE* file : files) {
        if (file != nullptr) std::fclose(file);
    }
    return result;
}

QStringList describeImuReadProblems(const ImuReadResult& read) {
    QStringList lines;
    if (read.headerFrames != read.rows) {
        lines << QStringLiteral("文件头记录了 %1 帧，数据文件中有 %2 帧。")
                     .arg(read.headerFrames)
                     .arg(read.rows);
    }
    for (std::size_t k = 0; k < read.fileFrames.size(); ++k) {
        const QString sensor = g_partNameMap.value(kPartsInRowOrder[k]);
        const std::int64_t frames = read.fileFrames[k];
        // This test comes first because the marker is -1 and would also pass as fewer frames than
        // the rows.
        if (frames == kImuFileMissing) {
            lines << QStringLiteral("%1的数据文件无法打开（0 帧），其数值均为 0。").arg(sensor);
        } else if (frames < read.rows) {
            lines << QStringLiteral("%1的数据文件只有 %2 帧，其后的数值为 0。").arg(sensor).arg(frames);
        }
    }
    return lines;
}
