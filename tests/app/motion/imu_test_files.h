// Reading the motion-capture data files and CSV exports back in the tests, byte by byte and
// independently of the program's own reader; and a full disk for them to be written to.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "file_size_limit.h"
#include "motion/imu_data_format.h"
#include "motion/imu_recording.h"
#include "motion/imu_worker_object.h"
#include "sdk_test_support.h"

namespace trelvano::app::test {

struct Vec3 {
    float x, y, z;
};

// A real-time frame with the motion-capture content 0x081D: quaternion (w, x, y, z),
// acceleration, angular rate, magnetic field, battery; 60 bytes.
std::vector<std::uint8_t> motionFrame(std::uint32_t number, std::array<float, 4> quat, Vec3 accel, Vec3 gyro,
                                      Vec3 mag, std::uint8_t battery);

// A recording of hip, left foot and right foot into rawPath and its ".dat" files, from three
// workers that never connected: the test hands them their notifications.
class SyntheticRecording {
public:
    explicit SyntheticRecording(const QString& rawPath);
    void notify(int k, const std::vector<std::uint8_t>& bytes);
    std::unique_ptr<ImuRecording> start();
    const QString& rawPath() const { return m_raw; }
    const ImuRecording::Paths& dataPaths() const { return m_data; }

private:
    QString m_raw;
    ImuRecording::Paths m_data;
    std::array<std::unique_ptr<ImuWorkerObject>, kImuSensorCount> m_workers;
};

using sdk::test::valueOf;

// count floats of a packed record from offset on, copied byte by byte.
template <typename Record>
std::vector<float> floatsAt(const Record& record, std::size_t offset, std::size_t count) {
    std::vector<float> values(count);
    std::memcpy(values.data(), reinterpret_cast<const unsigned char*>(&record) + offset,
                count * sizeof(float));
    return values;
}

struct DataFile {
    QByteArray bytes;
    ImuDataHeader header{};              // zero when the file is shorter
    std::vector<ImuDataRecord> records;  // the whole records after the head
};
DataFile readDataFile(const QString& path);

// Checks the 256-byte head: magic, version, model, zeros, signature and the frame count.
void expectHead(const DataFile& file, std::uint32_t frames);

// A data file that a directory or a FIFO (without a writer) stands in for.
void replaceByDirectory(const QString& path);
void replaceByFifo(const QString& path);

// The lines of the recording's CSV export without their CR LF; every line must end with one.
QByteArrayList csvLines(const QString& rawPath);

}  // namespace trelvano::app::test
