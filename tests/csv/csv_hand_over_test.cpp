// When the ended rows reach the file, on a fake clock: together rather than one write per row,
// and within a second of their end for a caller that stops ending rows and calls
// handOverDueRows() (ZQCSV_StartNewLine) every 250 ms.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "csv_file.h"
#include "csv_test_files.h"

namespace {

using namespace std::chrono_literals;

class CsvHandOverTest : public CsvFilesTest {
protected:
    void SetUp() override {
        CsvFilesTest::SetUp();
        ASSERT_TRUE(file_.open(path("rows.csv").c_str()));
    }

    void at(std::chrono::milliseconds time) { now_ = std::chrono::steady_clock::time_point(time); }
    void endRow(int number) {
        const CsvItemFrameNumber item = frameItem(number);
        ASSERT_TRUE(file_.addItem(csvItemRef(item)));
        ASSERT_TRUE(file_.endLine());
    }
    void handOver() { ASSERT_TRUE(file_.handOverDueRows()); }
    std::string onDisk() const { return readFile(path("rows.csv")); }

    std::chrono::steady_clock::time_point now_;
    CsvFile file_{[this] { return now_; }};
};

// What the file holds after each step.
struct Step {
    int ms;
    int row;  // the frame number of the row ended then; 0: only a hand-over
    const char* onDisk;
};

TEST_F(CsvHandOverTest, RowsThatStopReachTheFileWithinASecond) {
    const Step steps[] = {
        {0, 1, "Frame Number,\r1,\r"},  // the first row at once
        {10, 2, "Frame Number,\r1,\r"},
        {20, 3, "Frame Number,\r1,\r"},  // no write per row
        // The rows stop; the caller's hand-overs every 250 ms take them 750 ms after the last.
        {270, 0, "Frame Number,\r1,\r"},
        {520, 0, "Frame Number,\r1,\r"},
        {770, 0, "Frame Number,\r1,\r2,\r3,\r"},
        {800, 4, "Frame Number,\r1,\r2,\r3,\r"},
        {1020, 0, "Frame Number,\r1,\r2,\r3,\r"},
        {1270, 0, "Frame Number,\r1,\r2,\r3,\r"},
        {1520, 0, "Frame Number,\r1,\r2,\r3,\r4,\r"},
        // After a pause a row goes at once.
        {9000, 5, "Frame Number,\r1,\r2,\r3,\r4,\r5,\r"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.ms);
        at(std::chrono::milliseconds(step.ms));
        if (step.row != 0) {
            endRow(step.row);
        } else {
            handOver();
        }
        EXPECT_EQ(onDisk(), step.onDisk);
    }
}

// Rows that keep coming at 100 Hz reach the file by their own ends, each within a second.
TEST_F(CsvHandOverTest, SteadyRowsReachTheFileWithinASecond) {
    std::vector<std::string> afterRows{"Frame Number,\r"};  // the whole file after n rows
    for (int row = 1; row <= 300; ++row) {
        at(std::chrono::milliseconds(10 * row));
        endRow(row);
        afterRows.push_back(afterRows.back() + std::to_string(row) + ",\r");
        // Whole rows only, and every row that ended a second ago or earlier.
        const auto endedASecondAgo = afterRows.begin() + std::max(0, row - 100);
        ASSERT_NE(std::find(endedASecondAgo, afterRows.end(), onDisk()), afterRows.end()) << row;
    }
    EXPECT_NE(onDisk(), afterRows.back());  // the newest rows wait for the next hand-over
    ASSERT_TRUE(file_.close());
    EXPECT_EQ(onDisk(), afterRows.back());
}

}  // namespace
