// One open CSV file: the header line, pending until the first row ends, and the row being built.
//
// Ended rows collect in the stream's buffer and are handed to the file together: by the first
// row's end, and after that by the first row end or handOverDueRows() that comes
// kHandOverInterval or more after the last hand-over. A caller whose rows stop calls
// handOverDueRows() now and then, so its last rows reach the file about a second after they
// ended, without a write per row.
#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>

#include "csv_line.h"
#include "zqcsv/csv_items.h"

class CsvFile {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kHandOverInterval{750};

    explicit CsvFile(Clock now = &std::chrono::steady_clock::now);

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
    // Closes the file; the row not ended is dropped. False when the file could not be written.
    bool close();

private:
    Clock now_;
    std::ofstream stream_;
    bool headerPending_ = true;
    CsvLine header_;
    CsvLine row_;
    bool rowsHeld_ = false;  // ended rows that only the stream's buffer holds
    std::optional<std::chrono::steady_clock::time_point> lastHandOver_;
};
