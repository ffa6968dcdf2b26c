// The CSV writer library: rows of typed items written to CSV files.
//
// Per file: ZQCSV_Init once; per row ZQCSV_StartNewLine (optional), ZQCSV_AddItem for each item
// in column order, ZQCSV_EndLine; finally ZQCSV_DeInit. The column names of the first row's items
// become the header line, written once before the first data line. Every field is followed by a
// comma and every line ends with a carriage return (no line feed); nothing is quoted.
//
// Ended rows are handed to the file together, not one write per row: the first row at once,
// later ones by the first ZQCSV_EndLine or ZQCSV_StartNewLine that comes 750 ms or more after the
// last hand-over, or by the ZQCSV_EndLine that brings the rows held to 64 KiB. A caller whose
// rows stop calls ZQCSV_StartNewLine now and then (every 250 ms gets them to the file within a
// second); ZQCSV_DeInit hands over the rest.
//
// A write that fails (a full disk) leaves the file cut back to its last whole line, never in the
// middle of a row; nothing more is written to it, and ZQCSV_GetFileStatus tells the rows it holds
// and why the write failed.
//
// Results: 0 success, -1 failure. A handle is valid from a successful ZQCSV_Init until its
// ZQCSV_DeInit; a closed handle is never accepted (nor handed out) again, except by
// ZQCSV_GetFileStatus. Handles still open when the process exits are closed then, so every row
// that reached ZQCSV_EndLine is in its file. The library keeps no lock: use it from one thread.
#pragma once

#include "zqcsv/csv_items.h"

#define ZQCSV_EXPORT __attribute__((visibility("default")))

// One open file; the library owns it.
struct ZQCSV_Handle;

extern "C" {

// Opens path (NUL-terminated; created or truncated) and stores a new handle in *outHandle.
// pathLen is not used. -1 when path or outHandle is NULL or the file cannot be opened; then
// *outHandle (when given) is NULL and no handle exists.
ZQCSV_EXPORT int ZQCSV_Init(const char* path, int pathLen, ZQCSV_Handle** outHandle);

// Hands the ended rows to the file when their time has come; the current row stays as it is.
// -1 for an invalid handle or when the file could not be written.
ZQCSV_EXPORT int ZQCSV_StartNewLine(ZQCSV_Handle* handle);

// Appends the item's values to the current row and, until the header line is written, its
// column names to the header. 0 also for a type code or unit selector that writes nothing;
// -1 for an invalid handle, or a known type code whose record is missing or of another type.
ZQCSV_EXPORT int ZQCSV_AddItem(ZQCSV_Handle* handle, CsvItemRef item);

// Writes the header line (the first time) and the current row, then starts an empty row.
// -1 for an invalid handle or when the file could not be written.
ZQCSV_EXPORT int ZQCSV_EndLine(ZQCSV_Handle* handle);

// Closes the file (buffered rows reach it) and invalidates the handle; a row not ended is
// dropped. -1 for an invalid handle, or when the file could not be written (the handle is closed
// all the same).
ZQCSV_EXPORT int ZQCSV_DeInit(ZQCSV_Handle* handle);

// How the handle's file stands, also once it is closed: *rows the rows that reached it whole (the
// header line not counted), *writeError the errno of the write that failed, 0 while none did.
// After a failure the file holds exactly *rows rows. -1 for an address never handed out or a NULL
// output.
ZQCSV_EXPORT int ZQCSV_GetFileStatus(ZQCSV_Handle* handle, long long* rows, int* writeError);

}  // extern "C"
