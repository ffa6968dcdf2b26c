// One open CSV file: the header line, pending until the first row ends, and the row being built.
#pragma once

#include <fstream>

#include "csv_line.h"
#include "zqcsv/csv_items.h"

class CsvFile {
public:
    // Opens path for writing, created or truncated; false when it cannot be opened.
    bool open(const char* path);
    // False, appending nothing, when the item's record cannot be read (see appendItemFields).
    bool addItem(const CsvItemRef& item);
    // Writes the header line the first time, then the row, and starts an empty row; false once
    // the file could not be written.
    bool endLine();
    // Closes the file; the row not ended is dropped. False when the file could not be written.
    bool close();

private:
    std::ofstream stream_;
    bool headerPending_ = true;
    CsvLine header_;
    CsvLine row_;
};
