// The handles handed out by ZQCSV_Init. A handle is valid while its file is open. A closed
// handle keeps its entry, without its file but with the status it was closed in, until the
// library is unloaded, so its address is never handed out again and a stale handle is never
// taken for a newer one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "csv_file.h"
#include "zqcsv/zqcsv.h"

// How a file stood: the whole rows it holds and the errno of the write that failed (0: none).
struct CsvFileStatus {
    std::int64_t rows = 0;
    int writeError = 0;
};

struct ZQCSV_Handle {
    std::unique_ptr<CsvFile> file;  // null once closed
    CsvFileStatus closedStatus;     // how the file stood when it was closed
};

class CsvHandleRegistry {
public:
    CsvHandleRegistry() = default;
    CsvHandleRegistry(const CsvHandleRegistry&) = delete;
    CsvHandleRegistry& operator=(const CsvHandleRegistry&) = delete;
    // Runs when the process exits (or the library is unloaded): closes every file still open,
    // so the rows that were ended reach their files even without ZQCSV_DeInit.
    ~CsvHandleRegistry();

    ZQCSV_Handle* add(std::unique_ptr<CsvFile> file);
    // The handle's open file; null for a closed handle or an address never handed out.
    CsvFile* openFile(ZQCSV_Handle* handle) const;
    // Closes the handle's file and makes the handle invalid; false when the file could not be
    // written. The handle must be open.
    bool close(ZQCSV_Handle* handle);
    // How the handle's file stands, open or closed; nothing for an address never handed out.
    std::optional<CsvFileStatus> status(ZQCSV_Handle* handle) const;

private:
    std::map<ZQCSV_Handle*, std::unique_ptr<ZQCSV_Handle>> handles_;
};
