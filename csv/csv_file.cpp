#include "csv_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "csv_item_fields.h"
#include "trelvano/write_all.h"

CsvFile::CsvFile(Clock now) : now_(std::move(now)) {}

CsvFile::~CsvFile() { close(); }

bool CsvFile::open(const char* path) {
    // Closed across exec, so a program the caller starts does not keep it.
    fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd_ >= 0;
}

bool CsvFile::addItem(const CsvItemRef& item) {
    return appendItemFields(item, headerPending_ ? &header_ : nullptr, row_);
}

void CsvFile::hold(std::string_view line) {
    held_.append(line);
    heldEnds_.push_back(held_.size());
}

bool CsvFile::endLine() {
    if (writeError_ != 0) {  // the file stays as it was cut back
        row_.clear();
        return false;
    }
    if (headerPending_) {
        hold(header_.terminated());
        headerPending_ = false;
    }
    hold(row_.terminated());
    row_.clear();
    if (held_.size() >= kHandOverBytes) return handOver();
    return handOverDueRows();
}

bool CsvFile::handOverDueRows() {
    if (!held_.empty()) {
        const std::chrono::steady_clock::time_point now = now_();
        if (!lastHandOver_ || now - *lastHandOver_ >= kHandOverInterval) return handOver();
    }
    return writeError_ == 0;
}

bool CsvFile::handOver() {
    lastHandOver_ = now_();
    if (held_.empty()) return writeError_ == 0;
    std::size_t done = 0;
    const bool written = trelvano::writeAllAt(fd_, bytesInFile_, held_.data(), held_.size(), done);
    if (!written) writeError_ = errno;
    const std::int64_t start = bytesInFile_;
    for (const std::size_t end : heldEnds_) {
        if (end > done) break;
        bytesInFile_ = start + static_cast<std::int64_t>(end);
        // The header is the file's first line; every later one is a row.
        if (linesInFile_++ > 0) ++rowsInFile_;
    }
    held_.clear();
    heldEnds_.clear();
    if (!written) {
        // Cutting a file needs no room on the disk, so this does not fail for want of it.
        [[maybe_unused]] const int cut = ::ftruncate(fd_, static_cast<off_t>(bytesInFile_));
    }
    return written;
}

bool CsvFile::close() {
    if (fd_ < 0) return writeError_ == 0;
    handOver();
    // Linux releases the descriptor even when close reports an error; it is not retried.
    if (::close(fd_) != 0 && writeError_ == 0) writeError_ = errno;
    fd_ = -1;
    return writeError_ == 0;
}
