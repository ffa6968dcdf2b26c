/*
 * Opens a path as a descriptor, checks its type and size there, and only then wraps it in a stdio
 * stream. For a data file it goes on to check the head, work out the record count from the size
 * and probe the last and first records. The stream is handed over only after all this, placed at
 * the first record.
 */
#include "motion/imu_data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cstring>

#include "motion/imu_data_format.h"

namespace {

constexpr auto kRecordSize = static_cast<std::int64_t>(sizeof(ImuDataRecord));

// A null file with notRegular false means that open, fstat or fdopen failed.
struct OpenedFile {
    ImuFilePtr file;
    bool notRegular = false;  // opened, but not a regular file
    std::int64_t size = 0;
};

// Opens without blocking (a FIFO without a writer would wait for one), then lets through a
// regular file only; on it the flag has no effect.
OpenedFile openForReading(const QString& path) {
    OpenedFile opened;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return opened;
    struct stat status {};
    // Asked of the open descriptor, not the path, so the answer concerns the very file that will
    // be read.
    const bool known = ::fstat(fd, &status) == 0;
    if (!known || !S_ISREG(status.st_mode)) {
        opened.notRegular = known;
        ::close(fd);
        return opened;
    }
    opened.size = status.st_size;
    opened.file.reset(::fdopen(fd, "rb"));
    // fdopen takes over the descriptor only when it succeeds.
    if (!opened.file) ::close(fd);
    return opened;
}

bool readAt(std::FILE* file, std::int64_t offset, void* data, std::size_t size) {
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 && std::fread(data, size, 1, file) == 1;
}

// Checks the magic and the signature only; version, model and frame count are not judged.
bool hasRecordingHead(std::FILE* file) {
    char head[kImuDataHeadSize];
    if (!readAt(file, 0, head, sizeof head)) return false;
    ImuDataHeader header;
    std::memcpy(&header, head, sizeof header);
    return header.magic == kImuDataMagic &&
           std::memcmp(head + kImuSignatureOffset, kImuDataSignature, kImuDataSignatureSize) == 0;
}

// Record 2 starts at 256 + 2 * 176 = 608.
std::int64_t recordOffset(std::int64_t index) { return kImuDataHeadSize + index * kRecordSize; }

}  // namespace

ImuFilePtr openRegularFileForReading(const QString& path) { return openForReading(path).file; }

ImuDataFile openImuDataFile(const QString& path) {
    ImuDataFile data;
    OpenedFile opened = openForReading(path);
    ImuFilePtr& file = opened.file;
    data.bytes = opened.size;
    if (!file) {
        data.state = opened.notRegular ? ImuDataFileState::NotARegularFile : ImuDataFileState::CannotOpen;
        return data;
    }
    if (data.bytes < kImuDataHeadSize) {
        data.state = ImuDataFileState::ShorterThanHead;
        return data;
    }
    if (!hasRecordingHead(file.get())) {
        data.state = ImuDataFileState::WrongHead;
        return data;
    }
    // A file of 1000 bytes has 744 after the head: 4 whole records (704 bytes) and 40 bytes left
    // over.
    data.records = (data.bytes - kImuDataHeadSize) / kRecordSize;
    data.partialBytes = (data.bytes - kImuDataHeadSize) % kRecordSize;
    ImuDataRecord record{};
    // With 4 records the last must carry index 3. A failed read leaves the flag false.
    if (data.records > 0 && readAt(file.get(), recordOffset(data.records - 1), &record, sizeof record))
        data.numberedToItsEnd = record.frameIndex == data.records - 1;
    if (data.records > 0 && readAt(file.get(), recordOffset(0), &record, sizeof record))
        data.firstTimeMs = record.timeMs;
    // The probes moved the position, and the reader goes on sequentially from here. If the seek
    // fails, the state is still CannotOpen and the stream closes with opened.
    if (std::fseek(file.get(), kImuDataHeadSize, SEEK_SET) != 0) return data;
    data.state = ImuDataFileState::Open;
    data.file = std::move(file);
    return data;
}
