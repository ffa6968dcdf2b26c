// A file written with every write checked: the motion-capture data files and their CSV export.
// What is appended waits in memory until flush() hands it to the file in one go, and the bytes
// that reached the file are counted exactly, so after a failed write (a full disk) the whole
// records a file holds are known and errno tells why. Written with POSIX calls: a stdio stream
// would keep unwritten bytes and try them again at its close, after the count was taken, and Qt's
// file loses errno of a write that was cut short.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

class CheckedFile {
public:
    // Created or truncated; null when it cannot be (errno tells why).
    static std::unique_ptr<CheckedFile> create(const QString& path);
    ~CheckedFile();
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    void append(const void* data, std::size_t size);
    // The appended bytes to the end of the file; false when not all of them got there (what did
    // not is dropped).
    bool flush();
    // Replaces size bytes at offset without touching what is appended.
    bool writeAt(std::int64_t offset, const void* data, std::size_t size);
    // Cuts the file to size bytes, dropping what waits to be written.
    bool truncate(std::int64_t size);
    // false when closing reported an error.
    bool close();

    const QString& path() const { return m_path; }
    std::int64_t bytesWritten() const { return m_written; }
    // The error of the last failed call, as errno gave it.
    int error() const { return m_error; }

private:
    CheckedFile(const QString& path, int fd) : m_path(path), m_fd(fd) {}
    bool failed();
    // Writes size bytes at offset, counting in done what got there; false at the first failure.
    bool writeAll(std::int64_t offset, const char* data, std::size_t size, std::size_t& done);

    QString m_path;
    int m_fd;
    QByteArray m_pending;
    std::int64_t m_written = 0;
    int m_error = 0;
};
