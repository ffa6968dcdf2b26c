#include "motion/checked_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>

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

bool CheckedFile::flush() {
    if (m_fd < 0) return false;
    int done = 0;
    while (done < m_pending.size()) {
        // Written at the file's end as counted, whatever a failed write left of the offset.
        const ssize_t n = ::pwrite(m_fd, m_pending.constData() + done, m_pending.size() - done, m_written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            m_pending.clear();  // never tried again: what the file holds stays as counted
            return failed();
        }
        done += static_cast<int>(n);
        m_written += n;
    }
    m_pending.clear();
    return true;
}

bool CheckedFile::writeAt(std::int64_t offset, const void* data, std::size_t size) {
    if (m_fd < 0) return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(m_fd, static_cast<const char*>(data) + done, size - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return failed();
        }
        done += static_cast<std::size_t>(n);
    }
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
