// The motion-capture data files as a recording writes them, the decoder of their frames, the
// reader's limits on damaged files and the CSV export, on files the test writes itself.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "imu_test_files.h"
#include "motion/imu_csv_export.h"
#include "motion/imu_data_reader.h"
#include "motion/imu_recording.h"
#include "motion/imu_worker_object.h"

namespace trelvano::app::test {
namespace {

// Cuts a file or lengthens it; the added bytes read as zeros, which is how a test gets empty
// records behind the real ones. A failed ASSERT here leaves this helper only, and the test still
// fails.
void resize(const QString& path, qint64 size) {
    ASSERT_TRUE(QFile::resize(path, size)) << path.toStdString();
}

// Patches the four bytes of the count in place. ReadWrite opens without truncating, so the rest of
// the head and the records behind it stay as they were.
void setHeaderCount(const QString& path, std::uint32_t count) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(kImuFrameCountOffset);
    file.write(reinterpret_cast<const char*>(&count), sizeof count);
}

// The frame of a sensor lying still: identity quaternion and gravity on z. The number tells frames
// apart, and 1234.567 has more digits than the CSV prints, so the export test sees the rounding.
std::vector<std::uint8_t> restingFrame(std::uint32_t number) {
    return motionFrame(number, {1, 0, 0, 0}, {0, 0, 1}, {1234.567f, -2.5f, 0.125f}, {300, -200, 45}, 87);
}

// Gives each test its own temporary folder and a set of synthetic sensors that feed a recording in
// it. The tests write a recording here, damage or export it, and read the files back.
class ImuFilesTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // ticks ticks 10 ms apart; sensor k's frame of tick i is numbered 1000 * k + i.
    void record(ImuRecording& recording, int ticks) {
        // All sensors are notified before writeTick, so record i of each file holds the frame sent
        // for tick i. For example, sensor 2 at tick 7 sends frame 2007, and its record carries
        // time 5070.
        for (int i = 0; i < ticks; ++i) {
            for (int k = 0; k < kImuSensorCount; ++k) sensors_.notify(k, restingFrame(1000 * k + i));
            recording.writeTick(5000 + 10 * i);
        }
    }

    // With ticks of 0 this still creates and finishes the files, which leaves a recording without
    // records.
    void recordAndFinish(int ticks) {
        auto recording = sensors_.start();
        record(*recording, ticks);
        recording->finish();
    }

    // Declared before sensors_, whose path is built from it. Members are destroyed in reverse
    // order, so the folder goes after the objects that use it.
    QTemporaryDir dir_;
    SyntheticRecording sensors_{dir_.path() + "/20250101_120000.raw"};
    const QString& raw_ = sensors_.rawPath();
    // A copy of the paths: a test can replace one of them without changing what sensors_ holds.
    ImuRecording::Paths data_ = sensors_.dataPaths();
};

TEST_F(ImuFilesTest, RecordsEveryTickAndHeadersCountThem) {
    // Index 249 is the last tick, past the flush at index 200, so the final 49 records are not yet
    // in the count when the headers are read for the first time.
    constexpr int kTicks = 250;
    auto recording = sensors_.start();
    record(*recording, kTicks);
    // Unfinished, as a killed process leaves it: the count of the last flush (index 200), and
    // at least that many records on disk.
    for (const QString& path : data_) {
        const DataFile file = readDataFile(path);
        EXPECT_EQ(valueOf(file.header.frameCount), 201u);
        EXPECT_GE(file.records.size(), 201u);
    }
    EXPECT_EQ(valueOf(readDataFile(raw_).header.frameCount), 201u);

    recording->finish();
    recording->finish();  // once only
    // The raw file stays a bare head of 256 bytes however long the recording is; the records go to
    // the three data files.
    EXPECT_EQ(readDataFile(raw_).bytes.size(), 256);
    expectHead(readDataFile(raw_), kTicks);
    for (int k = 0; k < kImuSensorCount; ++k) {
        const DataFile file = readDataFile(data_[k]);
        // A head of 256 bytes and 176 per record: 44256 bytes for 250 ticks. An exact size also
        // rules out a part record or a second finish that appends something.
        EXPECT_EQ(file.bytes.size(), 256 + 176 * kTicks);
        expectHead(file, kTicks);
        ASSERT_EQ(file.records.size(), static_cast<std::size_t>(kTicks));
        for (int i = 0; i < kTicks; ++i) {
            const ImuDataRecord& r = file.records[i];
            EXPECT_EQ(valueOf(r.frameIndex), i);
            EXPECT_EQ(valueOf(r.timeMs), 5000u + 10 * i);
            const std::vector<std::uint8_t> sent = restingFrame(1000 * k + i);
            // A frame shorter than the buffer is stored with zeros behind it, so the comparison
            // covers the whole buffer and not just the bytes sent.
            std::vector<std::uint8_t> expected(kImuFrameBufferSize, 0);
            std::copy(sent.begin(), sent.end(), expected.begin());
            EXPECT_EQ(std::vector<std::uint8_t>(r.frame, r.frame + kImuFrameBufferSize), expected)
                << k << " " << i;
        }
    }
}

// Finishing without a single tick is a valid recording: the export succeeds and writes the column
// names alone.
TEST_F(ImuFilesTest, StoppedAtOnceLeavesHeadsOnlyAndAHeaderLineOfCsv) {
    recordAndFinish(0);
    expectHead(readDataFile(raw_), 0);
    for (const QString& path : data_) EXPECT_EQ(readDataFile(path).bytes.size(), 256);
    EXPECT_EQ(exportImuCsv(raw_).status, ImuCsvStatus::Written);
    EXPECT_EQ(csvLines(raw_).size(), 1);
}

TEST_F(ImuFilesTest, FrameBufferKeepsTheFirst164BytesAndZeroesTheRest) {
    auto recording = sensors_.start();
    std::vector<std::uint8_t> longFrame(200);
    // The bytes run from 1 to 200, so none of them is zero and a byte that was wrongly cleared or
    // shifted shows up in the comparison.
    for (std::size_t i = 0; i < longFrame.size(); ++i) longFrame[i] = static_cast<std::uint8_t>(i + 1);
    // The first byte marks a frame; the two bytes sent to sensor 2 below start with another value
    // and are ignored.
    longFrame[0] = 0x2F;
    sensors_.notify(0, longFrame);
    sensors_.notify(1, longFrame);
    // A short frame after a long one on the same sensor: bytes 50 to 163 must not keep what the
    // long frame left there, hence the 114 zeros expected below.
    sensors_.notify(1, std::vector<std::uint8_t>(50, 0x2F));
    sensors_.notify(2, {0x33, 0x0B});  // not a frame: the buffer stays zero
    recording->writeTick(1);
    recording->finish();
    // at() throws when the file has no record, so a recording that wrote nothing fails the test
    // instead of reading past the end.
    const ImuDataRecord kept = readDataFile(data_[0]).records.at(0);
    EXPECT_EQ(std::vector<std::uint8_t>(kept.frame, kept.frame + 164),
              std::vector<std::uint8_t>(longFrame.begin(), longFrame.begin() + 164));
    const ImuDataRecord shorter = readDataFile(data_[1]).records.at(0);
    EXPECT_EQ(std::vector<std::uint8_t>(shorter.frame, shorter.frame + 50),
              std::vector<std::uint8_t>(50, 0x2F));
    EXPECT_EQ(std::vector<std::uint8_t>(shorter.frame + 50, shorter.frame + 164),
              std::vector<std::uint8_t>(114, 0));
    const ImuDataRecord none = readDataFile(data_[2]).records.at(0);
    EXPECT_EQ(std::vector<std::uint8_t>(none.frame, none.frame + 164), std::vector<std::uint8_t>(164, 0));
}

TEST_F(ImuFilesTest, ACreationFailureLeavesNoRecording) {
    // Only the third path is impossible, so the failure comes when the first two files could
    // already have been created.
    data_[2] = dir_.path() + "/missing-folder/x.dat";
    EXPECT_FALSE(ImuRecording::create(raw_, data_, {}));
    // QFile::size() is 0 for an empty file and for one that does not exist, so either outcome
    // passes.
    EXPECT_EQ(QFile(data_[0]).size(), 0);
}

TEST_F(ImuFilesTest, RecordsReachTheFilesWithinASecond) {
    // At 60 Hz: a tick every 16 ms.
    constexpr std::uint64_t kFirst = 5000, kTick = 16, kSecond = 1000;
    auto recording = sensors_.start();
    // Reads the files back after each tick, while the recording is still open, so records that
    // have not left the writer's memory do not count.
    for (std::uint64_t i = 0; i < 200; ++i) {
        for (int k = 0; k < kImuSensorCount; ++k) sensors_.notify(k, restingFrame(1000 * k + i));
        const std::uint64_t now = kFirst + kTick * i;
        ASSERT_TRUE(recording->writeTick(now));
        // The number of records at least a second old. At i = 100 the time is 6600, so records up
        // to time 5600 qualify: (6600 - 1000 - 5000) / 16 + 1 = 38, and the last of them, record
        // 37, has time 5592. The comparison in front keeps the unsigned subtraction from wrapping
        // during the first second.
        const std::uint64_t aSecondOld = now < kFirst + kSecond ? 0 : (now - kSecond - kFirst) / kTick + 1;
        // Every record a second old is in the files, and the four headers claim no more than
        // the files hold.
        const std::uint32_t claimed = valueOf(readDataFile(raw_).header.frameCount);
        EXPECT_GE(claimed, aSecondOld) << i;
        // Two bounds at once: a file may hold more records than the header claims, but a header
        // that claimed more than its file holds would send a reader past the end.
        for (const QString& path : data_) {
            const DataFile file = readDataFile(path);
            EXPECT_GE(file.records.size(), aSecondOld) << i;
            EXPECT_EQ(valueOf(file.header.frameCount), claimed) << i;
            EXPECT_LE(claimed, file.records.size()) << i;
        }
    }
}

TEST_F(ImuFilesTest, AFullDiskEndsTheRecordingWithHeadersThatAgreeWithTheRecords) {
    auto recording = sensors_.start();
    std::uint64_t ticks = 0;
    // ticks goes up on each call, also when the write is refused, so afterwards it counts attempts
    // and not stored records. The number kept is asked of the recording itself.
    const auto tick = [&] {
        for (int k = 0; k < kImuSensorCount; ++k) sensors_.notify(k, restingFrame(1000 * k + ticks));
        return recording->writeTick(5000 + 10 * ticks++);
    };
    {
        // Room for 70 records and a half per file; the first records reach the files before.
        FileSizeLimit full(256 + 176 * 70 + 88);
        // The limit is 256 + 176 * 70 + 88 = 12664 bytes, which falls in the middle of a record.
        // The loop ends at the first refused tick; the bound of 1000 ends it if no write is ever
        // refused.
        while (ticks < 1000 && tick()) {
        }
        ASSERT_TRUE(recording->failed());
        EXPECT_EQ(recording->failure().path, data_[0]);
        // EFBIG is the error a write gets when it would pass the process's file size limit.
        EXPECT_EQ(recording->failure().error, EFBIG);
        EXPECT_FALSE(tick());  // nothing more is taken
        // Called while the limit still holds, so the agreement checked below has to be reached
        // without any room for the files to grow.
        EXPECT_FALSE(recording->finish());
    }
    // The hip's file held more than the others when it filled: every file keeps the whole
    // records that all three hold, and every header counts them.
    const std::uint32_t frames = recording->frameCount();
    // Above zero because records had reached the files before the limit, and at most 70 because
    // the 71st does not fit whole.
    EXPECT_GT(frames, 0u);
    EXPECT_LE(frames, 70u);
    EXPECT_EQ(readDataFile(raw_).bytes.size(), 256);
    expectHead(readDataFile(raw_), frames);
    for (const QString& path : data_) {
        const DataFile file = readDataFile(path);
        expectHead(file, frames);
        // The exact size shows that the half record at the limit was cut off; 70 frames, for
        // example, would leave 12576 bytes.
        ASSERT_EQ(file.bytes.size(), static_cast<int>(256 + 176 * frames)) << path.toStdString();
        for (std::uint32_t i = 0; i < frames; ++i)
            EXPECT_EQ(valueOf(file.records[i].frameIndex), static_cast<int>(i));
    }
    // The reader agrees: after a full disk the shortened recording counts as a whole one, with
    // nothing to report.
    EXPECT_TRUE(exportImuCsv(raw_).read.complete());
}

TEST_F(ImuFilesTest, AnExportThatCannotBeWrittenFailsAndLeavesNoCsv) {
    // 1000 rows of roughly 160 characters make a CSV larger than the biggest limit below, so each
    // of the three limits is reached.
    recordAndFinish(1000);
    // No room at all, room for the header line and some rows, room for more than one write.
    for (const long room : {0L, 3000L, 100000L}) {
        ImuCsvResult result;
        {
            // The limit lasts for this block only. The checks after it, and the last export of the
            // test, run with room on the disk.
            FileSizeLimit full(room);
            result = exportImuCsv(raw_);
        }
        EXPECT_EQ(result.status, ImuCsvStatus::WriteFailed) << room;
        EXPECT_EQ(result.error, QString::fromLocal8Bit(std::strerror(EFBIG))) << room;
        // A partly written CSV could be taken for a complete one, so a failed export must leave no
        // file under that name.
        EXPECT_FALSE(QFile::exists(imuCsvPath(raw_))) << room;
    }
    // The failed attempts did not harm the recording: the same files now export in full, one
    // header line and 1000 rows.
    EXPECT_EQ(exportImuCsv(raw_).status, ImuCsvStatus::Written);
    EXPECT_EQ(csvLines(raw_).size(), 1001);
}

TEST(ImuFrameDecoder, DecodesTheMotionCaptureGroups) {
    // Each group has different values, so a group decoded from the wrong offset or swapped with
    // another is noticed. The arguments are the frame number, quaternion, acceleration, angular
    // rate, magnetic field and battery.
    const std::vector<std::uint8_t> sent =
        motionFrame(0x030201, {1, 0, 0, 0}, {0.5f, -1, 2}, {10, 20, 30}, {-300, 400, 500}, 77);
    // Seven bytes in front, 13 floats and the battery byte: 7 + 52 + 1 = 60. The quaternion
    // therefore starts at byte 7, acceleration at 23, angular rate at 35 and the magnetic field at
    // 47.
    ASSERT_EQ(sent.size(), 60u);
    std::uint8_t frame[kImuFrameBufferSize] = {};
    std::copy(sent.begin(), sent.end(), frame);
    RTTRANS_BLE2RMT out;
    decodeRealtimeFrame(frame, out);
    EXPECT_EQ(out.command, 0x2F);
    EXPECT_EQ(valueOf(out.frameNumber), 0x64030201u);  // the rate byte on top
    EXPECT_EQ(valueOf(out.contentFlags), 0x081D);
    EXPECT_EQ(floatsAt(out, offsetof(RTTRANS_BLE2RMT, quat), 4), (std::vector<float>{1, 0, 0, 0}));
    // This frame carries no Euler angles, so they are derived from the quaternion, and the
    // identity gives zeros.
    EXPECT_EQ(floatsAt(out, offsetof(RTTRANS_BLE2RMT, euler), 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(floatsAt(out, offsetof(RTTRANS_BLE2RMT, accel), 3), (std::vector<float>{0.5f, -1, 2}));
    EXPECT_EQ(floatsAt(out, offsetof(RTTRANS_BLE2RMT, gyro), 3), (std::vector<float>{10, 20, 30}));
    EXPECT_EQ(floatsAt(out, offsetof(RTTRANS_BLE2RMT, mag), 3), (std::vector<float>{-300, 400, 500}));
    EXPECT_EQ(out.battery, 77);
    // A group that the frame does not contain decodes to zero.
    EXPECT_EQ(valueOf(out.pressure), 0);

    // Euler angles in the frame replace those of the quaternion; a zero frame decodes to zeros.
    std::uint8_t withEuler[kImuFrameBufferSize] = {0x2F, 0, 0, 0, 0, 0x03, 0x00};
    // The quaternion alone would give 90 degrees about x. The angles that follow it are
    // deliberately different, so the result shows which of the two sources was used.
    const float turned[] = {0.70710677f, 0.70710677f, 0, 0, 1.5f, -2.5f, 3.5f};  // 90 degrees about x
    std::memcpy(withEuler + 7, turned, sizeof turned);
    decodeRealtimeFrame(withEuler, out);
    EXPECT_EQ(valueOf(out.quat[1]), 0.70710677f);
    EXPECT_EQ(floatsAt(out, offsetof(RTTRANS_BLE2RMT, euler), 3), (std::vector<float>{1.5f, -2.5f, 3.5f}));
    // Clears the flag of the Euler group but leaves its floats in the buffer: the decoder has to
    // go by the flags and compute the angles from the quaternion again.
    withEuler[5] = 0x01;
    decodeRealtimeFrame(withEuler, out);
    EXPECT_NEAR(valueOf(out.euler[0]), 90, 1e-3);
    const std::uint8_t zero[kImuFrameBufferSize] = {};
    // out still holds the previous result, so this also checks that a decode clears old values.
    // The memcmp below covers the whole structure, including fields that no other check names.
    decodeRealtimeFrame(zero, out);
    RTTRANS_BLE2RMT allZero{};
    EXPECT_EQ(std::memcmp(&out, &allZero, sizeof out), 0);
}

TEST_F(ImuFilesTest, CsvHasTheHeaderAndOneRowPerFrame) {
    recordAndFinish(3);
    const ImuCsvResult result = exportImuCsv(raw_);
    EXPECT_EQ(result.status, ImuCsvStatus::Written);
    EXPECT_TRUE(result.read.complete());
    const QByteArrayList lines = csvLines(raw_);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(
        lines[0],
        "Time(s),Frame,Hip quat_w,Hip quat_x,Hip quat_y,Hip quat_z,Hip euler(ZYX)_x,Hip euler(ZYX)_y,"
        "Hip euler(ZYX )_z,Hip gyro_x,Hip gyro_y,Hip gyro_z,Hip accel_x,Hip accel_y,Hip accel_z,Hip mag_x,"
        "Hip mag_y,Hip mag_z,Left Foot quat_w,Left Foot quat_x,Left Foot quat_y,Left Foot quat_z,Left Foot "
        "euler(ZYX)_x,Left Foot euler(ZYX)_y,Left Foot euler(ZYX )_z,Left Foot gyro_x,Left Foot "
        "gyro_y,Left Foot gyro_z,Left Foot accel_x,Left Foot accel_y,Left Foot accel_z,Left Foot "
        "mag_x,Left Foot mag_y,Left Foot mag_z,Right Foot quat_w,Right Foot quat_x,Right Foot "
        "quat_y,Right Foot quat_z,Right Foot euler(ZYX)_x,Right Foot euler(ZYX)_y,Right Foot "
        "euler(ZYX )_z,Right Foot gyro_x,Right Foot gyro_y,Right Foot gyro_z,Right Foot "
        "accel_x,Right Foot accel_y,Right Foot accel_z,Right Foot mag_x,Right Foot mag_y,Right Foot "
        "mag_z,");
    // The CSV puts angular rate before acceleration, while the frame has them the other way round.
    // Numbers have six significant digits, so 1234.567 becomes 1234.57.
    const QByteArray sensor = "1,0,0,0,0,0,0,1234.57,-2.5,0.125,0,0,1,300,-200,45,";
    // Time starts at 0 with the first record, whatever its stored time, while the frame column
    // counts from 1.
    EXPECT_EQ(lines[1], "0,1," + sensor + sensor + sensor);
    EXPECT_TRUE(lines[2].startsWith("0.01,2,1,")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("0.02,3,1,")) << lines[3].toStdString();
}

// Damaged recordings of ten frames: the rows are the whole records of the longest data file
// read; a shorter file, or one that counts as missing, gives its sensor zeros, and every
// difference from a whole recording is told.
struct Damage {
    const char* name;
    // Runs on a finished recording of ten frames, before the export.
    std::function<void(const QString& raw, const ImuRecording::Paths& data)> apply;
    std::uint32_t rows;
    std::array<int, 3> sensorRows;  // the rows in which hip, left foot and right foot have values
    // The exact messages in the order they are reported; a missing, extra or reordered message
    // fails the case.
    QStringList problems;
    bool complete = false;  // the header and every file agree on the rows
};

// GoogleTest finds this function by argument lookup and prints the case's name in its messages
// instead of the bytes of the structure.
void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class ImuDamageTest : public ImuFilesTest, public testing::WithParamInterface<Damage> {};

// Damage does not make the export fail: the CSV is written in each case, and the differences are
// told only through the read result.
TEST_P(ImuDamageTest, ReadsWhatTheFilesHoldAndSaysWhatDiffers) {
    recordAndFinish(10);
    GetParam().apply(raw_, data_);
    const ImuCsvResult result = exportImuCsv(raw_);
    EXPECT_EQ(result.status, ImuCsvStatus::Written);
    EXPECT_EQ(result.read.rows, GetParam().rows);
    EXPECT_EQ(result.read.complete(), GetParam().complete);
    EXPECT_EQ(describeImuReadProblems(result.read), GetParam().problems);

    const QByteArrayList lines = csvLines(raw_);
    ASSERT_EQ(lines.size(), static_cast<int>(1 + GetParam().rows));
    for (int row = 1; row < lines.size(); ++row) {
        const QByteArrayList cells = lines[row].split(',');
        // The time goes on from whichever files still hold records of one recording.
        EXPECT_NEAR(cells[0].toDouble(), 0.01 * (row - 1), 1e-9) << row;
        // Two columns, time and frame, come before 16 for each sensor, so the quaternions start at
        // cells 2, 18 and 34.
        for (int k = 0; k < kImuSensorCount; ++k) {
            // quat_w of a resting sensor is 1; a row that its file lacks holds 0.
            EXPECT_EQ(cells[2 + 16 * k], row <= GetParam().sensorRows[k] ? "1" : "0") << row << " " << k;
        }
    }
}

const QString kTenInTheHeader = QStringLiteral("文件头记录了 %1 帧，数据文件中有 10 帧。");
const QString kNoneRead = QStringLiteral("（0 帧），其数值均为 0。");
const QString kBeyond = QStringLiteral(" 帧，超出记录可能的长度，其数值均为 0。");
const QString kInvalidValues = QStringLiteral("%1的数据中有 %2 个数值无效（非有限数或绝对值超过 1000000）。");

// Ten whole records under a header that counts count.
Damage headerCounts(const char* name, std::uint32_t count) {
    // The rows come from the data files, so a wrong count in the raw file's header changes neither
    // their number nor their values. It is only reported, and the read is no longer complete.
    return {name,
            [count](const QString& raw, auto&) { setHeaderCount(raw, count); },
            10,
            {10, 10, 10},
            {kTenInTheHeader.arg(count)}};
}

// Sensor k's data file cut to bytes, which hold rows whole records.
Damage cutShort(const char* name, int k, qint64 bytes, int rows, QStringList problems) {
    // The other two files keep their ten records, so the CSV still has ten rows and only sensor k
    // runs out early.
    std::array<int, 3> sensorRows = {10, 10, 10};
    sensorRows[k] = rows;
    return {name, [k, bytes](const QString&, auto& data) { resize(data[k], bytes); }, 10, sensorRows,
            problems};
}

// Sensor k's data file counts as missing, and the problem says why.
Damage missing(const char* name, int k, std::function<void(const QString& path)> damage,
               const QString& problem) {
    std::array<int, 3> sensorRows = {10, 10, 10};
    sensorRows[k] = 0;
    // The lambda captures by value because it runs long after this function has returned.
    return {name, [k, damage](const QString&, auto& data) { damage(data[k]); }, 10, sensorRows, {problem}};
}

void overwrite(const QString& path, qint64 offset, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(file.seek(offset));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A float of record i's frame, at its offset in the frame.
void setFrameFloat(const QString& path, int i, int frameOffset, float value) {
    // Skips the head, i whole records and the fields in front of the frame; frameOffset then
    // counts from the frame's first byte.
    overwrite(path, kImuDataHeadSize + 176 * i + offsetof(ImuDataRecord, frame) + frameOffset,
              QByteArray(reinterpret_cast<const char*>(&value), sizeof value));
}

// Where a motion-capture frame keeps acceleration, angular rate and magnetic field x.
constexpr int kAccelX = 23, kGyroX = 35, kMagX = 47;

// The sum is unsigned, so a wrapped value moves times back: 0 - 4000 added to 5000 gives 1000.
void addToTimes(const QString& path, std::uint64_t ms) {
    // The loop binds to a member of the temporary, which keeps the whole DataFile alive until the
    // loop ends. The records are a copy in memory, so rewriting the file meanwhile does not
    // disturb it.
    for (const ImuDataRecord& record : readDataFile(path).records) {
        const std::uint64_t time = record.timeMs + ms;
        overwrite(path, kImuDataHeadSize + 176 * record.frameIndex + offsetof(ImuDataRecord, timeMs),
                  QByteArray(reinterpret_cast<const char*>(&time), sizeof time));
    }
}

constexpr qint64 kTenGigabytes = 10'000'000'000;
// (10000000000 - 256) / 176 is 56818180 whole records; the 64 bytes left over do not appear in the
// message.
const QString kTenGigabytesOfRecords = QString::number((kTenGigabytes - 256) / 176);

// One test per case, named by the lambda at the end, so the names must be unique and may hold only
// characters that GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(
    Files, ImuDamageTest,
    testing::Values(
        Damage{"Whole", [](const QString&, auto&) {}, 10, {10, 10, 10}, {}, true},
        headerCounts("HeaderCountsMore", 1000), headerCounts("HeaderCountsFourBillion", 0xFFFFFFFFu),
        headerCounts("HeaderCountsFewer", 4), headerCounts("HeaderCountsNone", 0),
        cutShort("RecordCutInHalf", 1, 256 + 176 * 9 + 88, 9,
                 {"左脚的数据文件只有 9 帧，其后的数值为 0。",
                  "左脚的数据文件末尾有 88 字节不足一帧，已略去。"}),
        cutShort("RecordCut77BytesIn", 2, 256 + 176 * 10 + 77, 10,
                 {"右脚的数据文件末尾有 77 字节不足一帧，已略去。"}),
        cutShort("HipCutShort", 0, 256 + 176 * 4, 4, {"胯的数据文件只有 4 帧，其后的数值为 0。"}),
        cutShort("DataFileShorterThanItsHead", 2, 100, 0,
                 {"右脚的数据文件只有 100 字节，短于文件头" + kNoneRead}),
        Damage{"DataFileMissing",
               [](const QString&, auto& data) { QFile::remove(data[1]); },
               10,
               {10, 0, 10},
               {"左脚的数据文件无法打开（0 帧），其数值均为 0。"}},
        missing("DataFileIsADirectory", 2, replaceByDirectory, "右脚的数据文件不是普通文件" + kNoneRead),
        missing("DataFileIsAFifo", 1, replaceByFifo, "左脚的数据文件不是普通文件" + kNoneRead),
        missing(
            "SparseDataFileOfTenGigabytes", 2, [](const QString& path) { resize(path, kTenGigabytes); },
            "右脚的数据文件有 " + kTenGigabytesOfRecords + kBeyond),
        // Zero records beyond what a header that lags its files can leave out.
        missing(
            "ZerosBeyondTheRecords", 0, [](const QString& path) { resize(path, 256 + 176 * 111); },
            "胯的数据文件有 111" + kBeyond),
        Damage{"SparseDataFileUnderAHeaderOfFourBillion",
               [](const QString& raw, auto& data) {
                   // Header and file are both far too large here, so neither may be used to
                   // justify the other. The ten rows come from the two files left intact.
                   setHeaderCount(raw, 0xFFFFFFFFu);
                   resize(data[0], kTenGigabytes);
               },
               10,
               {0, 10, 10},
               {kTenInTheHeader.arg(0xFFFFFFFFu), "胯的数据文件有 " + kTenGigabytesOfRecords + kBeyond}},
        missing(
            "DataFileOfAnotherFormat", 0,
            [](const QString& path) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                // The length is given because the text contains zero bytes, at which a plain C
                // string would end.
                QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
                // Fills the file to 5000 bytes, well past the 256 of a head, so it is refused for
                // its format and not for being too short.
                for (int i = 0; png.size() < 5000; ++i) png.append(static_cast<char>(i * 37));
                file.write(png);
            },
            "胯的数据文件格式错误" + kNoneRead),
        missing(
            "DataFileWithAnotherMagic", 1,
            [](const QString& path) { overwrite(path, 0, QByteArray("\x01\x04\0\0", 4)); },
            "左脚的数据文件格式错误" + kNoneRead),
        missing(
            "DataFileWithAnotherSignature", 2,
            [](const QString& path) { overwrite(path, 240, "*********KALVORM"); },
            "右脚的数据文件格式错误" + kNoneRead),
        Damage{"ThreeEmptyDataFiles",
               [](const QString&, auto& data) {
                   for (const QString& path : data) resize(path, 0);
               },
               0,
               {0, 0, 0},
               {"文件头记录了 10 帧，数据文件中有 0 帧。", "胯的数据文件只有 0 字节，短于文件头" + kNoneRead,
                "左脚的数据文件只有 0 字节，短于文件头" + kNoneRead,
                "右脚的数据文件只有 0 字节，短于文件头" + kNoneRead}},
        // The rows' times come from the sensors that agree.
        Damage{"HipAnHourLate",
               [](const QString&, auto& data) { addToTimes(data[0], 3600 * 1000); },
               10,
               {10, 10, 10},
               {"胯的第一帧时间与其他传感器相差 3600 秒，不像同一次记录的数据。"},
               true},
        Damage{"RightFootSecondsEarlyAndLonger",
               [](const QString& raw, auto& data) {
                   setHeaderCount(raw, 12);
                   // Rows 7 to 10 exist only in the right foot's file, whose clock is four seconds
                   // off. The time column must still go on in steps of 0.01 across that change of
                   // source.
                   for (const QString& path : {data[0], data[1]}) resize(path, 256 + 176 * 6);
                   addToTimes(data[2], 0 - std::uint64_t{4000});
               },
               10,
               {6, 6, 10},
               {kTenInTheHeader.arg(12), "胯的数据文件只有 6 帧，其后的数值为 0。",
                "左脚的数据文件只有 6 帧，其后的数值为 0。",
                "右脚的第一帧时间与其他传感器相差 4 秒，不像同一次记录的数据。"}},
        Damage{"ValuesNotFiniteOrBeyondAnyField",
               [](const QString&, auto& data) {
                   // The offsets + 4 and + 8 reach the y and z values of a group. The hip gets two
                   // invalid values, in different records, and they are counted together for the
                   // sensor.
                   setFrameFloat(data[0], 2, kGyroX, INFINITY);
                   setFrameFloat(data[0], 3, kGyroX + 4, NAN);
                   setFrameFloat(data[1], 4, kMagX + 8, 1e30f);
                   setFrameFloat(data[2], 5, kAccelX, 3e38f);
                   setFrameFloat(data[2], 9, kMagX, -INFINITY);
                   // Exactly 1000000 still counts as valid, since only a larger magnitude is
                   // refused. The right foot thus has two invalid values and not three.
                   setFrameFloat(data[2], 9, kMagX + 4, 1e6f);  // within a field's magnitude
               },
               10,
               {10, 10, 10},
               {kInvalidValues.arg("胯").arg(2), kInvalidValues.arg("左脚").arg(1),
                kInvalidValues.arg("右脚").arg(2)},
               true},
        Damage{"NoDataFile",
               [](const QString&, auto& data) {
                   for (const QString& path : data) QFile::remove(path);
               },
               0,
               {0, 0, 0},
               {"文件头记录了 10 帧，数据文件中有 0 帧。", "胯的数据文件无法打开（0 帧），其数值均为 0。",
                "左脚的数据文件无法打开（0 帧），其数值均为 0。",
                "右脚的数据文件无法打开（0 帧），其数值均为 0。"}}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST_F(ImuFilesTest, ARawFileShorterThanAHeaderIsNotExported) {
    recordAndFinish(10);
    // The first resize empties the file, so the larger sizes hold zeros and no magic. TooShort is
    // still expected, which means that the length is judged before the content.
    for (const qint64 size : {0, 4, 41, 42, 43}) {
        resize(raw_, size);
        ImuDataHeader header;
        EXPECT_EQ(readImuDataHeader(raw_, header), ImuHeaderRead::TooShort) << size;
        EXPECT_EQ(exportImuCsv(raw_).status, ImuCsvStatus::WrongFormat) << size;
        EXPECT_FALSE(QFile::exists(imuCsvPath(raw_))) << size;
    }
}

TEST_F(ImuFilesTest, HeaderCheckLooksAtTheMagicOnly) {
    recordAndFinish(1);
    ImuDataHeader header;
    EXPECT_EQ(readImuDataHeader(raw_, header), ImuHeaderRead::Ok);
    EXPECT_EQ(valueOf(header.frameCount), 1u);
    {
        QFile file(raw_);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Overwrites the 16 bytes at 240 where a data file's signature is checked. A data file
        // would be refused for this, the raw file's header is not.
        file.seek(240);
        file.write("something else!!");
    }
    EXPECT_EQ(readImuDataHeader(raw_, header), ImuHeaderRead::Ok);
    {
        QFile file(raw_);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // A freshly opened file is at position 0, so this replaces the magic. The block closes the
        // file before it is read again.
        file.write("\x01\x04\x00\x00", 4);
    }
    EXPECT_EQ(readImuDataHeader(raw_, header), ImuHeaderRead::WrongMagic);
    // The export leaves the magic to the viewer.
    EXPECT_EQ(exportImuCsv(raw_).status, ImuCsvStatus::Written);
    EXPECT_EQ(readImuDataHeader(raw_ + "-missing", header), ImuHeaderRead::CannotOpen);
    EXPECT_EQ(exportImuCsv(raw_ + "-missing").status, ImuCsvStatus::CannotOpenData);
}

}  // namespace
}  // namespace trelvano::app::test
