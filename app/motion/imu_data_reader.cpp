#include "motion/imu_data_reader.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr std::array<int, 3> kPartsInRowOrder = {kPartHip, kPartLeftFoot, kPartRightFoot};

std::FILE* openForReading(const QString& path) {
    return std::fopen(QFile::encodeName(path).constData(), "rbe");
}

// Whole records after the head.
std::uint32_t recordsIn(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return 0;
    const long size = std::ftell(file);
    if (size < kImuDataHeadSize) return 0;
    const long records = (size - kImuDataHeadSize) / static_cast<long>(sizeof(ImuDataRecord));
    return static_cast<std::uint32_t>(std::min<long>(records, UINT32_MAX));
}

}  // namespace

ImuHeaderRead readImuDataHeader(const QString& rawPath, ImuDataHeader& header) {
    std::FILE* file = openForReading(rawPath);
    if (file == nullptr) return ImuHeaderRead::CannotOpen;
    header = ImuDataHeader{};
    const bool read = std::fread(&header, sizeof header, 1, file) == 1;
    std::fclose(file);
    return read && header.magic == kImuDataMagic ? ImuHeaderRead::Ok : ImuHeaderRead::WrongFormat;
}

ImuReadResult readImuDataFiles(std::uint32_t frameCount, const QString& rawPath,
                               const ImuRowCallback& callback) {
    ImuReadResult result;
    result.headerFrames = frameCount;
    std::array<std::FILE*, 3> files{};
    bool anyOpen = false;
    std::uint32_t rows = frameCount;
    for (std::size_t k = 0; k < files.size(); ++k) {
        files[k] = openForReading(imuDataFilePath(rawPath, kPartsInRowOrder[k]));
        if (files[k] == nullptr) continue;
        anyOpen = true;
        rows = std::min(rows, recordsIn(files[k]));
        std::fseek(files[k], kImuDataHeadSize, SEEK_SET);
    }
    if (!anyOpen) rows = 0;

    std::uint64_t base = 0;
    std::int64_t elapsedMs = 0;
    std::array<RTTRANS_BLE2RMT, 3> decoded{};
    for (std::uint32_t row = 0; row < rows; ++row) {
        for (std::size_t k = 0; k < files.size(); ++k) {
            decoded[k] = RTTRANS_BLE2RMT{};
            if (files[k] == nullptr) continue;
            ImuDataRecord record{};
            if (std::fread(&record, sizeof record, 1, files[k]) != 1) continue;
            const std::uint64_t time = record.timeMs;
            if (base == 0) base = time;
            if (time > 0) elapsedMs = static_cast<std::int64_t>(time - base);
            decodeRealtimeFrame(record.frame, decoded[k]);
        }
        callback(static_cast<double>(elapsedMs) / 1000, decoded[0], decoded[1], decoded[2]);
        ++result.rows;
    }
    for (std::FILE* file : files) {
        if (file != nullptr) std::fclose(file);
    }
    return result;
}
