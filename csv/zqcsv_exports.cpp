// The library's exported functions.
#include <cstdio>
#include <optional>

#include "csv_handle_registry.h"
#include "trelvano/pointer_text.h"
#include "zqcsv/zqcsv.h"

namespace {

// Built when the library is loaded, destroyed (closing every open file) when the process exits
// or the library is unloaded.
CsvHandleRegistry g_csvHandles;

}  // namespace

extern "C" {

int ZQCSV_Init(const char* path, int /*pathLen*/, ZQCSV_Handle** outHandle) {
    if (outHandle != nullptr) *outHandle = nullptr;
    if (path == nullptr || outHandle == nullptr) return -1;

    auto file = std::make_unique<CsvFile>();
    if (!file->open(path)) return -1;
    ZQCSV_Handle* handle = g_csvHandles.add(std::move(file));
    *outHandle = handle;
    std::printf("New handle: 0x%s\r\n", trelvano::pointerText(handle).c_str());
    return 0;
}

int ZQCSV_StartNewLine(ZQCSV_Handle* handle) {
    CsvFile* file = g_csvHandles.openFile(handle);
    if (file == nullptr) return -1;
    return file->handOverDueRows() ? 0 : -1;
}

int ZQCSV_AddItem(ZQCSV_Handle* handle, CsvItemRef item) {
    CsvFile* file = g_csvHandles.openFile(handle);
    if (file == nullptr) return -1;
    return file->addItem(item) ? 0 : -1;
}

int ZQCSV_EndLine(ZQCSV_Handle* handle) {
    CsvFile* file = g_csvHandles.openFile(handle);
    if (file == nullptr) return -1;
    return file->endLine() ? 0 : -1;
}

int ZQCSV_DeInit(ZQCSV_Handle* handle) {
    if (g_csvHandles.openFile(handle) == nullptr) return -1;
    return g_csvHandles.close(handle) ? 0 : -1;
}

int ZQCSV_GetFileStatus(ZQCSV_Handle* handle, long long* rows, int* writeError) {
    if (rows == nullptr || writeError == nullptr) return -1;
    const std::optional<CsvFileStatus> status = g_csvHandles.status(handle);
    if (!status) return -1;
    *rows = status->rows;
    *writeError = status->writeError;
    return 0;
}

}  // extern "C"
