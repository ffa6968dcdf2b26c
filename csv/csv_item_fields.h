// What an item writes to a line: its column names and its values, chosen by the item's type code
// and unit selector.
#pragma once

#include "csv_line.h"
#include "zqcsv/csv_items.h"

// Appends the item's column names to header (unless null) and its values to row. A type code
// the library does not know, or a unit selector the type does not list (above its largest one
// included), appends nothing. Returns false, appending nothing, when a known type code comes
// without a record or with a record of another type.
bool appendItemFields(const CsvItemRef& item, CsvLine* header, CsvLine& row);
