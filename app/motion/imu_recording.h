// One motion-capture recording being written: the ".raw" file and the ".dat" file of each of the
// three sensors. Every tick appends one record per sensor, from the worker that feeds its file.
// Once per kImuFlushIntervalMs of record time the records go to the files and then the headers
// get the count they cover, so that a killed process loses less than that and its headers never
// claim more than the files hold. The first write that fails ends the recording: it takes no
// more ticks, and finishing cuts every data file to the records that all three hold whole and
// gives every header that count. GUI thread only.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "motion/checked_file.h"
#include "motion/imu_data_format.h"

class ImuWorkerObject;

constexpr int kImuSensorCount = 3;
constexpr std::uint64_t kImuFlushIntervalMs = 500;

// The file whose write failed, and errno.
struct ImuWriteFailure {
    QString path;
    int error = 0;
};

class ImuRecording {
public:
    using Workers = std::array<ImuWorkerObject*, kImuSensorCount>;
    using Paths = std::array<QString, kImuSensorCount>;

    // Creates the four files, each with its head (header with frame count 0, signature). Null
    // when one of them could not be created; the files created before stay empty. A head that
    // cannot be written gives a recording that has failed already.
    static std::unique_ptr<ImuRecording> create(const QString& rawPath, const Paths& dataPaths,
                                                const Workers& workers);
    ~ImuRecording();
    ImuRecording(const ImuRecording&) = delete;
    ImuRecording& operator=(const ImuRecording&) = delete;

    // One record per sensor from its worker's latest frame, all with the same time; false once a
    // write has failed.
    bool writeTick(std::uint64_t timeMs);
    // Writes the final frame count into every header and closes the files; once. false when a
    // write failed, now or before.
    bool finish();
    // Ticks taken; once finished, the records of every data file.
    std::uint32_t frameCount() const { return m_header.frameCount; }
    bool failed() const { return m_failed; }
    const ImuWriteFailure& failure() const { return m_failure; }

    // The worker whose frames go into data file k from the next tick on.
    ImuWorkerObject* worker(int k) const { return m_workers[k]; }
    void setWorker(int k, ImuWorkerObject* worker) { m_workers[k] = worker; }

private:
    ImuRecording() = default;
    std::array<CheckedFile*, 1 + kImuSensorCount> files() const;
    // The records so far to the data files, then their count to every header.
    bool writeOut();
    bool fail(const CheckedFile& file);
    // After a failure: every data file cut to the whole records they all hold.
    void keepWholeRecords();

    std::unique_ptr<CheckedFile> m_raw;
    std::array<std::unique_ptr<CheckedFile>, kImuSensorCount> m_data;
    Workers m_workers{};
    ImuDataHeader m_header = newImuDataHeader();
    std::uint64_t m_lastWriteOutMs = 0;
    bool m_failed = false;
    bool m_finished = false;
    ImuWriteFailure m_failure;
};

// The monotonic clock of the records, in whole milliseconds.
std::uint64_t imuRecordClockMs();
