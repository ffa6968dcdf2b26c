/*
 * Collects items into a row and sends ended rows through a buffered stream. Until the first
 * endLine, each item also adds its names to the header, so the first row's items alone decide the
 * column names.
 */
#include "csv_file.h"

#include <utility>

#include "csv_item_fields.h"

CsvFile::CsvFile(Clock now) : now_(std::move(now)) {}

bool CsvFile::open(const char* path) {
    // Binary: lines end with a bare carriage return, byte for byte.
    stream_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    return stream_.is_open();
}

bool CsvFile::addItem(const CsvItemRef& item) {
    return appendItemFields(item, headerPending_ ? &header_ : nullptr, row_);
}

bool CsvFile::endLine() {
    if (headerPending_) {
        const std::string_view header = header_.terminated();
        stream_.write(header.data(), static_cast<std::streamsize>(header.size()));
        headerPending_ = false;
    }
    const std::string_view row = row_.terminated();
    stream_.write(row.data(), static_cast<std::streamsize>(row.size()));
    row_.clear();
    rowsHeld_ = true;
    return handOverDueRows();
}

bool CsvFile::handOverDueRows() {
    if (rowsHeld_) {
        const std::chrono::steady_clock::time_point now = now_();
        // With no earlier hand-over the first row goes out at once; a row ended 300 ms after that
        // stays held until a call at 750 ms or later.
        if (!lastHandOver_ || now - *lastHandOver_ >= kHandOverInterval) {
            stream_.flush();
            lastHandOver_ = now;
            rowsHeld_ = false;
        }
    }
    return stream_.good();
}

bool CsvFile::close() {
    stream_.close();
    return !stream_.fail();
}
