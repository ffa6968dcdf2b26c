#include "motion/imu_recording.h"

#include <QFile>
#include <chrono>
#include <cstring>

#include "motion/imu_worker_object.h"

namespace {

// Created or truncated, binary, closed across exec so a restarted instance does not keep it.
std::FILE* createFile(const QString& path) { return std::fopen(QFile::encodeName(path).constData(), "wbe"); }

void writeHead(std::FILE* file, const ImuDataHeader& header) {
    const char zeros[kImuDataHeadSize] = {};
    std::fwrite(zeros, sizeof zeros, 1, file);
    std::rewind(file);
    std::fwrite(&header, sizeof header, 1, file);
    std::fseek(file, kImuSignatureOffset, SEEK_SET);
    std::fwrite(kImuDataSignature, kImuDataSignatureSize, 1, file);
    std::fseek(file, kImuDataHeadSize, SEEK_SET);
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
    recording->m_raw = createFile(rawPath);
    bool created = recording->m_raw != nullptr;
    for (int k = 0; k < kImuSensorCount && created; ++k) {
        recording->m_data[k] = createFile(dataPaths[k]);
        created = recording->m_data[k] != nullptr;
    }
    if (!created) {
        for (std::FILE* file : recording->files()) {
            if (file != nullptr) std::fclose(file);
        }
        recording->m_raw = nullptr;
        return nullptr;
    }
    for (std::FILE* file : recording->files()) writeHead(file, recording->m_header);
    return recording;
}

ImuRecording::~ImuRecording() { finish(); }

std::array<std::FILE*, 1 + kImuSensorCount> ImuRecording::files() const {
    return {m_raw, m_data[0], m_data[1], m_data[2]};
}

void ImuRecording::writeTick(std::uint64_t timeMs) {
    if (m_raw == nullptr) return;
    const std::uint32_t index = m_header.frameCount++;
    for (int k = 0; k < kImuSensorCount; ++k) {
        m_workers[k]->writeImuRecord(m_data[k], static_cast<int>(index), timeMs);
    }
    if (index > 0 && index % kImuFlushFrames == 0) writeFrameCount();
}

void ImuRecording::writeFrameCount() {
    // The records first, then the count that covers them.
    for (std::FILE* file : m_data) std::fflush(file);
    for (std::FILE* file : files()) {
        std::fseek(file, kImuFrameCountOffset, SEEK_SET);
        std::fwrite(&m_header.frameCount, sizeof m_header.frameCount, 1, file);
        std::fseek(file, 0, SEEK_END);
        std::fflush(file);
    }
}

void ImuRecording::finish() {
    if (m_raw == nullptr) return;
    for (std::FILE* file : files()) {
        if (m_header.frameCount > 0) {
            std::rewind(file);
            std::fwrite(&m_header, sizeof m_header, 1, file);
        }
        std::fclose(file);
    }
    m_raw = nullptr;
    m_data = {};
}
