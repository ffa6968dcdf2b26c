#include "csv_file.h"

#include "csv_item_fields.h"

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
    return stream_.good();
}

bool CsvFile::close() {
    stream_.close();
    return !stream_.fail();
}
