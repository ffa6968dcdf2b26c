// Opening the files of a motion-capture recording for reading, and what a data file's size and
// head tell before its records are read. The files may come from anywhere: a path may name a
// directory or a FIFO, and a file may be of another format or of no recording's size.
#pragma once

#include <QString>
#include <cstdint>
#include <cstdio>
#include <memory>

struct ImuFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using ImuFilePtr = std::unique_ptr<std::FILE, ImuFileCloser>;

// What opening a data file found; only an Open file is read.
enum class ImuDataFileState {
    Open,
    CannotOpen,
    NotARegularFile,  // a directory, a FIFO, a device
    ShorterThanHead,
    WrongHead,        // the magic or the signature is not a recording's
    BeyondRecording,  // set by the reader: more records than the recording can have written
};

struct ImuDataFile {
    ImuDataFileState state = ImuDataFileState::CannotOpen;
    ImuFilePtr file;                // at the first record; null unless Open
    std::int64_t bytes = 0;         // the size, when it opened
    std::int64_t records = 0;       // the whole records after the head
    std::int64_t partialBytes = 0;  // after the last whole record
    std::uint64_t firstTimeMs = 0;  // of the first record, 0 without one
    // The last whole record carries the index its position gives: a recording numbers its
    // records from 0, one per tick, so the file is as long as the recording that wrote it.
    bool numberedToItsEnd = false;
};

// Opens a regular file for reading; null for anything else. A FIFO or a device is never
// waited on.
ImuFilePtr openRegularFileForReading(const QString& path);

// Opens a data file and examines its size, its head and its first and last records.
ImuDataFile openImuDataFile(const QString& path);
