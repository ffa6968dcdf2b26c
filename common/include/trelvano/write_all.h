// Writing a whole buffer to a file with POSIX calls, counting exactly what got there: after a
// failed write (a full disk) the caller knows which of its records the file holds, cuts the rest
// off and can say why from errno. A stdio or C++ stream would hand a record over in parts and
// keep unwritten bytes, trying them again later.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace trelvano {

// Writes the size bytes at data to fd at offset, going on after short writes and interrupted
// calls; done counts the bytes that reached the file, also after a failure. False at the first
// write that fails, with errno set (ENOSPC for a write that wrote nothing and gave no error).
inline bool writeAllAt(int fd, std::int64_t offset, const char* data, std::size_t size, std::size_t& done) {
    done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace trelvano
