/*
 * Builds motion frames and feeds them to workers as if sensors had sent them, so a recording can
 * be written without any device, then reads the files back for checking. A test creates a
 * SyntheticRecording, calls start() and alternates notify() with ticks on the recording it
 * receives. That recording is given bare pointers to workers the SyntheticRecording owns, so the
 * SyntheticRecording has to outlive it. The readers use EXPECT and return what they could read,
 * because ASSERT needs a function returning void.
 */
#include "imu_test_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

#include "motion/imu_csv_export.h"

namespace trelvano::app::test {

std::vector<std::uint8_t> motionFrame(std::uint32_t number, std::array<float, 4> quat, Vec3 accel, Vec3 gyro,
                                      Vec3 mag, std::uint8_t battery) {
    // The number goes in low byte first and keeps 24 bits: 0x012345 becomes 45 23 01. Seven bytes
    // here, 13 floats and the battery byte make 7 + 52 + 1 = 60.
    std::vector<std::uint8_t> frame = {0x2F,
                                       static_cast<std::uint8_t>(number),
                                       static_cast<std::uint8_t>(number >> 8),
                                       static_cast<std::uint8_t>(number >> 16),
                                       100,
                                       0x1D,
                                       0x08};
    const auto put = [&frame](float value) {
        std::uint8_t bytes[4];
        std::memcpy(bytes, &value, 4);
        frame.insert(frame.end(), bytes, bytes + 4);
    };
    for (float q : quat) put(q);
    for (const Vec3& v : {accel, gyro, mag}) {
        put(v.x);
        put(v.y);
        put(v.z);
    }
    frame.push_back(battery);
    return frame;
}

// Index k means the same sensor in m_workers, m_data and notify(): 0 hip, 1 left foot, 2 right
// foot.
SyntheticRecording::SyntheticRecording(const QString& rawPath) : m_raw(rawPath) {
    const int parts[] = {kPartHip, kPartLeftFoot, kPartRightFoot};
    for (int k = 0; k < kImuSensorCount; ++k) {
        m_workers[k] = std::make_unique<ImuWorkerObject>();
        m_data[k] = imuDataFilePath(rawPath, parts[k]);
    }
}

void SyntheticRecording::notify(int k, const std::vector<std::uint8_t>& bytes) {
    // A worker that never connected has an empty name.
    m_workers[k]->onData("", 0, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

std::unique_ptr<ImuRecording> SyntheticRecording::start() {
    auto recording =
        ImuRecording::create(m_raw, m_data, {m_workers[0].get(), m_workers[1].get(), m_workers[2].get()});
    EXPECT_TRUE(recording);
    return recording;
}

DataFile readDataFile(const QString& path) {
    DataFile file;
    QFile in(path);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
    file.bytes = in.readAll();
    if (file.bytes.size() >= static_cast<int>(sizeof file.header))
        std::memcpy(&file.header, file.bytes.constData(), sizeof file.header);
    // A tail shorter than a record is left out: 256 + 176 * 10 + 100 bytes give 10 records.
    for (int at = kImuDataHeadSize; at + static_cast<int>(sizeof(ImuDataRecord)) <= file.bytes.size();
         at += sizeof(ImuDataRecord)) {
        ImuDataRecord record;
        std::memcpy(&record, file.bytes.constData() + at, sizeof record);
        file.records.push_back(record);
    }
    return file;
}

void expectHead(const DataFile& file, std::uint32_t frames) {
    EXPECT_EQ(valueOf(file.header.magic), 1024u);
    EXPECT_EQ(valueOf(file.header.version), 1u);
    EXPECT_EQ(QByteArray(file.header.model, 32), QByteArray("NOLT Y8 IMU").leftJustified(32, '\0'));
    EXPECT_EQ(valueOf(file.header.frameCount), frames);
    // The zeros at 44..239 and the 16-byte signature at 240 fill the head up to byte 256.
    EXPECT_EQ(file.bytes.mid(44, 196), QByteArray(196, '\0'));
    EXPECT_EQ(file.bytes.mid(240, 16), QByteArray("*********KALVORN"));
}

void replaceByDirectory(const QString& path) {
    ASSERT_TRUE(QFile::remove(path)) << path.toStdString();
    ASSERT_TRUE(QDir().mkdir(path)) << path.toStdString();
}

void replaceByFifo(const QString& path) {
    ASSERT_TRUE(QFile::remove(path)) << path.toStdString();
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << std::strerror(errno);
}

QByteArrayList csvLines(const QString& rawPath) {
    QFile file(imuCsvPath(rawPath));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.endsWith("\r\n"));
    // "a\r\nb\r\n" splits into "a\r", "b\r" and an empty piece, which is dropped; the loop then
    // checks and cuts each CR.
    QByteArrayList lines = text.split('\n');
    lines.removeLast();  // after the last line end
    for (QByteArray& line : lines) {
        EXPECT_TRUE(line.endsWith('\r')) << line.toStdString();
        line.chop(1);
    }
    return lines;
}

}  // namespace trelvano::app::test
