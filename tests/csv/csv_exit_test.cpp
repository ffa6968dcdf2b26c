// A process that exits without ZQCSV_DeInit keeps every row it ended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "csv_test_files.h"

namespace {

using CsvExitTest = CsvFilesTest;

// Writes two rows and a third that is never ended, then exits the way the GUI does.
[[noreturn]] void recordAndExit(const std::string& file) {
    ZQCSV_Handle* handle = nullptr;
    if (ZQCSV_Init(file.c_str(), 0, &handle) != 0) std::_Exit(1);
    for (int frame = 1; frame <= 3; ++frame) {
        const CsvItemTime time = timeItem(("t" + std::to_string(frame)).c_str());
        const CsvItemFrameNumber number = frameItem(frame);
        ZQCSV_StartNewLine(handle);
        ZQCSV_AddItem(handle, csvItemRef(time));
        ZQCSV_AddItem(handle, csvItemRef(number));
        if (frame < 3) ZQCSV_EndLine(handle);
    }
    std::exit(0);
}

TEST_F(CsvExitTest, EndedRowsReachTheFileWhenTheProcessExits) {
    const std::string file = path("exit.csv");
    EXPECT_EXIT(recordAndExit(file), testing::ExitedWithCode(0), "");
    EXPECT_EQ(readFile(file), "Time,Frame Number,\rt1,1,\rt2,2,\r");
}

}  // namespace
