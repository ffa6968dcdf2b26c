// One open CSV file: the header line, pending until the first row ends, and the row being built.
//
// Ended rows collect in memory and are handed to the file together: by the first row's end, and
// after that by the first row end or handOverDueRows() that comes kHandOverInterval or more after
// the last hand-over, or by a row end that brings the rows held to kHandOverBytes. A caller whose
// rows stop calls handOverDueRows() now and then, so its last rows reach the file about a second
// after they ended, without a write per row.
//
// Every write is checked and what reached the file is counted. When a write fails (a full disk),
// the file is cut back to its last whole line, so it never ends in part of a row that a reader
// would take for a whole one; it then holds exactly rowsInFile() rows, and nothing more is
// written to it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv_line.h"
#include "zqcsv/csv_items.h"

class CsvFile {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kHandOverInterval{750};
    static constexpr std::size_t kHandOverBytes = 64 * 1024;

    explicit CsvFile(Clock now = &std::chrono::steady_clock::now);
    ~CsvFile();
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;

    // Opens path for writing, created or truncated; false when it cannot be opened.
    bool open(const char* path);
    // False, appending nothing, when the item's record cannot be read (see appendItemFields).
    bool addItem(const CsvItemRef& item);
    // Writes the header line the first time, then the row, and starts an empty row; false once
    // the file could not be written.
    bool endLine();
    // Hands the ended rows to the file when their time has come; false once the file could not
    // be written.
    bool handOverDueRows();
    // Hands the ended rows to the file and closes it; the row not ended is dropped. False when
    // the file could not be written.
    bool close();

    // The rows (the header line not counted) that reached the file whole.
    std::int64_t rowsInFile() const { return rowsInFile_; }
    // errno of the write that failed; 0 while none did.
    int writeError() const { return writeError_; }

private:
    void hold(std::string_view line);
    // Writes the lines held; on a failure cuts the file back to its last whole line.
    bool handOver();

    Clock now_;
    int fd_ = -1;
    bool headerPending_ = true;
    CsvLine header_;
    CsvLine row_;
    std::string held_;                   // ended lines, not yet in the file
    std::vector<std::size_t> heldEnds_;  // where each of them ends in held_
    std::int64_t bytesInFile_ = 0;       // the whole lines in the file
    std::int64_t linesInFile_ = 0;       // the header line included
    std::int64_t rowsInFile_ = 0;
    int writeError_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lastHandOver_;
};
