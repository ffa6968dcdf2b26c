// Building CSV items for ZQCSV_AddItem. The records and their constructors are declared in
// zqcsv/csv_items.h; the constructors are defined here, on the program's side: the CSV library
// only reads records.
#pragma once

#include "zqcsv/csv_items.h"

// The reference ZQCSV_AddItem takes for a record: its own type code and its address.
inline CsvItemRef csvItemRef(const CsvItemHeader& record) { return CsvItemRef{record.type, &record}; }
