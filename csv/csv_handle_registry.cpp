/*
 * Keeps one entry per handle, keyed by its address, and tells open from closed by whether the
 * entry still owns a file.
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
    ZQCSV_Handle* address = handle.get();
    handles_.emplace(address, std::move(handle));
    return address;
}

CsvFile* CsvHandleRegistry::openFile(ZQCSV_Handle* handle) const {
    const auto found = handles_.find(handle);
    return found == handles_.end() ? nullptr : found->second->file.get();
}

bool CsvHandleRegistry::close(ZQCSV_Handle* handle) {
    // at() throws for an address never added, and a closed handle's file is null, so openFile must
    // have returned non-null first.
    std::unique_ptr<CsvFile>& file = handles_.at(handle)->file;
    const bool written = file->close();
    file.reset();
    return written;
}
