// One motion-capture recording being written: the ".raw" file and the ".dat" file of each of the
// three sensors. Every tick appends one record per sensor. Every kImuFlushFrames frames the files
// are flushed and the headers get the frame count, so that a recording cut short (a killed
// process) never claims more records than its files hold; finishing writes the final count and
// closes the files. GUI thread only.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "motion/imu_data_format.h"

class ImuWorkerObject;

constexpr int kImuSensorCount = 3;
constexpr std::uint32_t kImuFlushFrames = 100;

class ImuRecording {
public:
    using Workers = std::array<ImuWorkerObject*, kImuSensorCount>;
    using Paths = std::array<QString, kImuSensorCount>;

    // Creates the four files, each with its head (header with frame count 0, signature). Null
    // when one of them could not be created; the files created before stay empty.
    static std::unique_ptr<ImuRecording> create(const QString& rawPath, const Paths& dataPaths,
                                                const Workers& workers);
    ~ImuRecording();
    ImuRecording(const ImuRecording&) = delete;
    ImuRecording& operator=(const ImuRecording&) = delete;

    // One record per sensor from its worker's latest frame, all with the same time.
    void writeTick(std::uint64_t timeMs);
    // Writes the final frame count into every header and closes the files; once.
    void finish();
    std::uint32_t frameCount() const { return m_header.frameCount; }

private:
    ImuRecording() = default;
    std::array<std::FILE*, 1 + kImuSensorCount> files() const;
    void writeFrameCount();

    std::FILE* m_raw = nullptr;
    std::array<std::FILE*, kImuSensorCount> m_data{};
    Workers m_workers{};
    ImuDataHeader m_header = newImuDataHeader();
};

// The monotonic clock of the records, in whole milliseconds.
std::uint64_t imuRecordClockMs();
