#include "motion/checked_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>

#include "trelvano/write_all.h"

std::unique_ptr<CheckedFile> CheckedFile::create(const QString& path) {
    // Closed across exec, so a restarted instance does not keep it.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return std::unique_ptr<CheckedFile>(new CheckedFile(path, fd));
}

CheckedFile::~CheckedFile() { close(); }

bool CheckedFile::failed() {
    m_error = errno;
    return false;
}

void CheckedFile::append(const void* data, std::size_t size) {
    m_pending.append(static_cast<const char*>(data), static_cast<int>(size));
}

bool CheckedFile::writeAll(std::int64_t offset, const char* data, std::size_t size, std::size_t& done) {
    return trelvano::writeAllAt(m_fd, offset, data, size, done) || failed();
}

bool CheckedFile::flush() {
    if (m_fd < 0) return false;
    // Written at the file's end as counted, whatever a failed write left of the offset.
    std::size_t done = 0;
    const bool ok =
        writeAll(m_written, m_pending.constData(), static_cast<std::size_t>(m_pending.size()), done);
    m_written += static_cast<std::int64_t>(done);
    m_pending.clear();  // never tried again: what the file holds stays as counted
    return ok;
}

bool CheckedFile::writeAt(std::int64_t offset, const void* data, std::size_t size) {
    if (m_fd < 0) return false;
    std::size_t done = 0;
    if (!writeAll(offset, static_cast<const char*>(data), size, done)) return false;
    m_written = std::max<std::int64_t>(m_written, offset + static_cast<std::int64_t>(size));
    return true;
}

bool CheckedFile::truncate(std::int64_t size) {
    m_pending.clear();
    if (m_fd < 0) return false;
    if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0) return failed();
    m_written = size;
    return true;
}

bool CheckedFile::close() {
    if (m_fd < 0) return true;
    const int fd = m_fd;
    m_fd = -1;
    m_pending.clear();
    // Linux releases the descriptor even when close reports an error; it is not retried.
    if (::close(fd) != 0) return failed();
    return true;
}
