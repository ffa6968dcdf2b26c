/*
 * Looks callers' pointers up by value in a map that owns the handles, so an unknown pointer is
 * never dereferenced.
 */
#include "csv_handle_registry.h"

CsvHandleRegistry::~CsvHandleRegistry() {
    for (auto& entry : handles_) {
        if (entry.second->file) entry.second->file->close();
    }
}

ZQCSV_Handle* CsvHandleRegistry::add(std::unique_ptr<CsvFile> file) {
    auto handle = std::make_unique<ZQCSV_Handle>();
    handle->file = std::move(file);
    // Taken before the move below, which leaves handle null.
    ZQCSV_Handle* address = handle.get();
    handles_.emplace(address, std::move(handle));
    return address;
}

CsvFile* CsvHandleRegistry::openFile(ZQCSV_Handle* handle) const {
    const auto found = handles_.find(handle);
    return found == handles_.end() ? nullptr : found->second->file.get();
}

namespace {

CsvFileStatus statusOf(const CsvFile& file) { return {file.rowsInFile(), file.writeError()}; }

}  // namespace

bool CsvHandleRegistry::close(ZQCSV_Handle* handle) {
    // at() throws std::out_of_range for an address that was never added.
    ZQCSV_Handle& entry = *handles_.at(handle);
    const bool written = entry.file->close();
    // Read after close(), whose last hand-over can still add rows or set the error, and before
    // reset() destroys the file.
    entry.closedStatus = statusOf(*entry.file);
    entry.file.reset();
    return written;
}

std::optional<CsvFileStatus> CsvHandleRegistry::status(ZQCSV_Handle* handle) const {
    const auto found = handles_.find(handle);
    if (found == handles_.end()) return std::nullopt;
    const ZQCSV_Handle& entry = *found->second;
    return entry.file ? statusOf(*entry.file) : entry.closedStatus;
}
