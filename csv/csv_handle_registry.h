// The handles handed out by ZQCSV_Init. A handle is valid while its file is open. A closed
// handle keeps its entry, without its file, until the library is unloaded, so its address is
// never handed out again and a stale handle is never taken for a newer one.
#pragma once

#include <map>
#include <memory>

#include "csv_file.h"
#include "zqcsv/zqcsv.h"

struct ZQCSV_Handle {
    std::unique_ptr<CsvFile> file;  // null once closed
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

private:
    std::map<ZQCSV_Handle*, std::unique_ptr<ZQCSV_Handle>> handles_;
};
