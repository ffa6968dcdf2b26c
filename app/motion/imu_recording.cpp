/*
 * Writes a recording around a header in memory whose frame count is the shared state. Each tick
 * raises that count and appends records; at intervals the records are flushed and the count is
 * copied into the files. The first failure is remembered, stops further ticks and makes the finish
 * shorten the data files. The destructor finishes as well, and a second finish only reports the
 * outcome.
 */
#include "motion/imu_recording.h"

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <cstring>

#include "motion/imu_worker_object.h"

namespace {

QByteArray headBytes(const ImuDataHeader& header) {
    QByteArray head(kImuDataHeadSize, '\0');
    std::memcpy(head.data(), &header, sizeof header);
    std::memcpy(head.data() + kImuSignatureOffset, kImuDataSignature, kImuDataSignatureSize);
    return head;
}

std::int64_t wholeRecords(std::int64_t bytes) {
    return bytes < kImuDataHeadSize
               ? 0
               : (bytes - kImuDataHeadSize) / static_cast<std::int64_t>(sizeof(ImuDataRecord));
}

}  // namespace

std::uint64_t imuRecordClockMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::unique_ptr<ImuRecording> ImuRecording::create(const QString& rawPath, const Paths& dataPaths,
                                                   const Workers& workers) {
    std::unique_ptr<ImuRecording> recording(new ImuRecording);
    recording->m_workers = workers;
    // The files created before one that cannot be stay empty: there is nothing to finish.
    const auto notCreated = [&recording] {
        // Some of the file pointers are still null here. The flag makes the finish in the
        // destructor return before it uses them.
        recording->m_finished = true;
        return nullptr;
    };
    recording->m_raw = CheckedFile::create(rawPath);
    if (!recording->m_raw) return notCreated();
    for (int k = 0; k < kImuSensorCount; ++k) {
        recording->m_data[k] = CheckedFile::create(dataPaths[k]);
        if (!recording->m_data[k]) return notCreated();
    }
    const QByteArray head = headBytes(recording->m_header);
    for (CheckedFile* file : recording->files()) {
        file->append(head.constData(), head.size());
        if (!file->flush()) {
            recording->fail(*file);
            break;
        }
    }
    return recording;
}

ImuRecording::~ImuRecording() { finish(); }

std::array<CheckedFile*, 1 + kImuSensorCount> ImuRecording::files() const {
    return {m_raw.get(), m_data[0].get(), m_data[1].get(), m_data[2].get()};
}

bool ImuRecording::fail(const CheckedFile& file) {
    // Only the first failure is kept; a later one, such as a close after a failed flush, does not
    // replace its path and error.
    if (!m_failed) m_failure = {file.path(), file.error()};
    m_failed = true;
    return false;
}

bool ImuRecording::writeTick(std::uint64_t timeMs) {
    if (m_failed || m_finished) return false;
    // The old count is the index of the new records and the new count covers them: the first tick
    // writes index 0 and leaves a count of 1.
    const std::uint32_t index = m_header.frameCount++;
    for (int k = 0; k < kImuSensorCount; ++k) {
        m_workers[k]->writeImuRecord(*m_data[k], static_cast<int>(index), timeMs);
    }
    // The first tick only starts the interval: if it came at 1000 ms, the first write-out happens
    // on the first tick at 1500 ms or later.
    if (index == 0) m_lastWriteOutMs = timeMs;
    if (timeMs - m_lastWriteOutMs < kImuFlushIntervalMs) return true;
    m_lastWriteOutMs = timeMs;
    return writeOut();
}

bool ImuRecording::writeOut() {
    // The records first, then the count that covers them.
    for (const auto& file : m_data) {
        if (!file->flush()) return fail(*file);
    }
    for (CheckedFile* file : files()) {
        if (!file->writeAt(kImuFrameCountOffset, &m_header.frameCount, sizeof m_header.frameCount))
            return fail(*file);
    }
    return true;
}

void ImuRecording::keepWholeRecords() {
    std::int64_t records = m_header.frameCount;
    // The shortest file decides: with 10, 9 and 10 whole records the count becomes 9 and the size
    // 256 + 9 * 176 = 1840 bytes.
    for (const auto& file : m_data) records = std::min(records, wholeRecords(file->bytesWritten()));
    m_header.frameCount = static_cast<std::uint32_t>(records);
    // Cutting a file needs no room on the disk.
    const std::int64_t size = kImuDataHeadSize + records * static_cast<std::int64_t>(sizeof(ImuDataRecord));
    for (const auto& file : m_data) {
        if (file->bytesWritten() > size) file->truncate(size);
    }
}

bool ImuRecording::finish() {
    if (m_finished) return !m_failed;
    m_finished = true;
    if (!m_failed) {
        for (const auto& file : m_data) {
            if (!file->flush()) {
                fail(*file);
                break;
            }
        }
    }
    // This can lower the frame count, so it has to come before the headers are written.
    if (m_failed) keepWholeRecords();
    // A head that never reached a file is left as it is.
    for (CheckedFile* file : files()) {
        if (file->bytesWritten() < kImuDataHeadSize) continue;
        if (!file->writeAt(0, &m_header, sizeof m_header)) fail(*file);
    }
    for (CheckedFile* file : files()) {
        if (!file->close()) fail(*file);
    }
    return !m_failed;
}
