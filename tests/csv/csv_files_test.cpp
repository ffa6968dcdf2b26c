// Files written through the library's exports: line format, header, handles, failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "csv_test_files.h"
#include "file_size_limit.h"
#include "trelvano/pointer_text.h"

namespace {

using CsvFileTest = CsvFilesTest;

// A line ends in a bare carriage return, and each field, the last one too, is followed by a comma.
TEST_F(CsvFileTest, TwoRowsOfTimeAndFrameNumber) {
    const CsvItemTime t1 = timeItem("2024-03-05 14:07:09:042");
    const CsvItemFrameNumber f1 = frameItem(17);
    const CsvItemTime t2 = timeItem("2024-03-05 14:07:09:052");
    const CsvItemFrameNumber f2 = frameItem(18);

    EXPECT_EQ(record({{csvItemRef(t1), csvItemRef(f1)}, {csvItemRef(t2), csvItemRef(f2)}}),
              "Time,Frame Number,\r"
              "2024-03-05 14:07:09:042,17,\r"
              "2024-03-05 14:07:09:052,18,\r");
}

// The second row has other items in another order, yet no new header is written: its 1,87,t1
// stands under Time,Frame Number. The empty third row still gives its line end.
TEST_F(CsvFileTest, HeaderComesFromTheFirstRowOnly) {
    const CsvItemTime t = timeItem("t1");
    const CsvItemFrameNumber f = frameItem(1);
    CsvItemByte battery(CsvItemType::Battery);
    battery.unit = 1;
    battery.value = 87;

    EXPECT_EQ(
        record({{csvItemRef(t), csvItemRef(f)}, {csvItemRef(f), csvItemRef(battery), csvItemRef(t)}, {}}),
        "Time,Frame Number,\r"
        "t1,1,\r"
        "1,87,t1,\r"
        "\r");
}

// One row without items gives two line ends, the first for the header and the second for the row.
TEST_F(CsvFileTest, EndLineWithoutItemsWritesEmptyHeaderAndRow) { EXPECT_EQ(record({{}}), "\r\r"); }

// The second 5 is added after the only EndLine, so DeInit closes the file without it and still
// returns 0.
TEST_F(CsvFileTest, ItemsOfARowNotEndedAreDroppedAtClose) {
    const std::string file = path("open.csv");
    const CsvItemFrameNumber f = frameItem(5);
    ZQCSV_Handle* handle = nullptr;
    ASSERT_EQ(ZQCSV_Init(file.c_str(), 0, &handle), 0);
    ASSERT_EQ(ZQCSV_AddItem(handle, csvItemRef(f)), 0);
    ASSERT_EQ(ZQCSV_EndLine(handle), 0);
    ASSERT_EQ(ZQCSV_AddItem(handle, csvItemRef(f)), 0);
    ASSERT_EQ(ZQCSV_DeInit(handle), 0);
    EXPECT_EQ(readFile(file), "Frame Number,\r5,\r");
}

TEST_F(CsvFileTest, ClosedHandleIsRefusedAndNeverHandedOutAgain) {
    const std::string file = path("closed.csv");
    const CsvItemFrameNumber f = frameItem(3);
    ZQCSV_Handle* closed = nullptr;
    ASSERT_EQ(ZQCSV_Init(file.c_str(), 0, &closed), 0);
    ASSERT_EQ(ZQCSV_AddItem(closed, csvItemRef(f)), 0);
    ASSERT_EQ(ZQCSV_EndLine(closed), 0);
    ASSERT_EQ(ZQCSV_DeInit(closed), 0);
    // Taken after DeInit, when the ended row is on disk, so the comparison below shows that the
    // refused calls left the file alone.
    const std::string written = readFile(file);
    EXPECT_EQ(written, "Frame Number,\r3,\r");

    EXPECT_EQ(ZQCSV_StartNewLine(closed), -1);
    EXPECT_EQ(ZQCSV_AddItem(closed, csvItemRef(f)), -1);
    EXPECT_EQ(ZQCSV_EndLine(closed), -1);
    EXPECT_EQ(ZQCSV_DeInit(closed), -1);
    EXPECT_EQ(readFile(file), written);

    ZQCSV_Handle* next = nullptr;
    ASSERT_EQ(ZQCSV_Init(path("next.csv").c_str(), 0, &next), 0);
    // A reused address would let a caller with the old handle write into the new file.
    EXPECT_NE(next, closed);
    EXPECT_EQ(ZQCSV_EndLine(closed), -1);
    EXPECT_EQ(ZQCSV_DeInit(next), 0);
}

// One address is null and the other is a real object that Init never returned; both get -1 from
// all four calls below.
TEST_F(CsvFileTest, AddressesNeverHandedOutAreRefused) {
    int notAHandle = 0;
    for (ZQCSV_Handle* handle :
         {static_cast<ZQCSV_Handle*>(nullptr), reinterpret_cast<ZQCSV_Handle*>(&notAHandle)}) {
        EXPECT_EQ(ZQCSV_StartNewLine(handle), -1);
        EXPECT_EQ(ZQCSV_AddItem(handle, CsvItemRef{}), -1);
        EXPECT_EQ(ZQCSV_EndLine(handle), -1);
        EXPECT_EQ(ZQCSV_DeInit(handle), -1);
    }
}

TEST_F(CsvFileTest, InitPrintsTheNewHandle) {
    ZQCSV_Handle* handle = nullptr;
    testing::internal::CaptureStdout();
    ASSERT_EQ(ZQCSV_Init(path("a.csv").c_str(), 0, &handle), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    // pointerText gives the digits without the 0x, and the pattern below fixes them at sixteen in
    // upper case.
    EXPECT_EQ(printed, "New handle: 0x" + trelvano::pointerText(handle) + "\r\n");
    EXPECT_THAT(printed, testing::MatchesRegex("New handle: 0x[0-9A-F]{16}\r\n"));
    EXPECT_EQ(ZQCSV_DeInit(handle), 0);
}

// A file that cannot be opened is a failure: no handle, no file, nothing printed.
TEST_F(CsvFileTest, UnopenablePathGivesNoHandle) {
    int sentinel = 0;
    const std::string missingFolder = path("missing/rows.csv");
    // A file in a folder that does not exist, a path that is itself a folder, and an empty path.
    for (const std::string& file : {missingFolder, dir_.string(), std::string()}) {
        SCOPED_TRACE(file);
        // The handle starts non-null, so finding nullptr afterwards shows that the failed Init
        // wrote it.
        ZQCSV_Handle* handle = reinterpret_cast<ZQCSV_Handle*>(&sentinel);
        testing::internal::CaptureStdout();
        EXPECT_EQ(ZQCSV_Init(file.c_str(), static_cast<int>(file.size()), &handle), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(ZQCSV_EndLine(handle), -1);
    }
    EXPECT_FALSE(std::filesystem::exists(path("missing")));
}

TEST_F(CsvFileTest, NullArgumentsToInitAreRefused) {
    int sentinel = 0;
    ZQCSV_Handle* handle = reinterpret_cast<ZQCSV_Handle*>(&sentinel);
    EXPECT_EQ(ZQCSV_Init(nullptr, 0, &handle), -1);
    EXPECT_EQ(handle, nullptr);
    // With nowhere to put the handle, Init must fail before it creates the file.
    EXPECT_EQ(ZQCSV_Init(path("b.csv").c_str(), 0, nullptr), -1);
    EXPECT_FALSE(std::filesystem::exists(path("b.csv")));
}

// An unknown code adds neither a name nor a value, with or without a record behind it, and the row
// stays usable: the known item added last is the only one in the file.
TEST_F(CsvFileTest, UnknownTypeCodesWriteNothing) {
    const CsvItemFrameNumber f = frameItem(9);
    std::vector<CsvItemRef> row;
    for (int code : {0, 9, 63, 69, 255}) row.push_back(CsvItemRef{static_cast<CsvItemType>(code), &f});
    row.push_back(CsvItemRef{static_cast<CsvItemType>(9), nullptr});
    row.push_back(csvItemRef(f));
    EXPECT_EQ(record({row}), "Frame Number,\r9,\r");
}

// A known type code must come with its own record: the library would otherwise read a record by
// another type's layout.
TEST_F(CsvFileTest, MissingOrMismatchedRecordIsRefused) {
    const std::string file = path("refused.csv");
    const CsvItemFrameNumber f = frameItem(4);
    CsvItemAttitude quaternion;
    quaternion.unit = 3;
    ZQCSV_Handle* handle = nullptr;
    ASSERT_EQ(ZQCSV_Init(file.c_str(), 0, &handle), 0);
    EXPECT_EQ(ZQCSV_AddItem(handle, CsvItemRef{CsvItemType::Time, nullptr}), -1);
    // Here and in the next call the record exists but carries another code than the reference, so
    // a null check alone would not catch it.
    EXPECT_EQ(ZQCSV_AddItem(handle, CsvItemRef{CsvItemType::Attitude, &f}), -1);
    EXPECT_EQ(ZQCSV_AddItem(handle, CsvItemRef{CsvItemType::FrameNumber, &quaternion}), -1);
    // The refusals leave the handle and the row intact, so this item is the row's only field.
    EXPECT_EQ(ZQCSV_AddItem(handle, csvItemRef(f)), 0);
    EXPECT_EQ(ZQCSV_EndLine(handle), 0);
    EXPECT_EQ(ZQCSV_DeInit(handle), 0);
    EXPECT_EQ(readFile(file), "Frame Number,\r4,\r");
}

// Fields take at most 4094 bytes of a line. A field that does not fit, with its comma, is dropped
// whole together with the rest of its line; the next line starts empty.
TEST_F(CsvFileTest, FieldThatDoesNotFitIsDroppedWithTheRestOfTheLine) {
    const std::string wide(63, 'a');  // 64 bytes with its comma
    const std::string last(61, 'b');  // 62 bytes: exactly fills the line after 63 wide fields
    const CsvItemTime wideItem = timeItem(wide.c_str());
    const CsvItemTime lastItem = timeItem(last.c_str());
    const CsvItemFrameNumber f = frameItem(7);

    std::vector<CsvItemRef> full(63, csvItemRef(wideItem));
    full.push_back(csvItemRef(lastItem));
    full.push_back(csvItemRef(f));                           // no room left
    std::vector<CsvItemRef> over(64, csvItemRef(wideItem));  // the 64th would end at byte 4096
    over.push_back(csvItemRef(f));                           // would fit, but follows a dropped field

    // The header is measured on its own: 64 names of 5 bytes and one of 13 make 333 bytes, so all
    // 65 names fit although the first row loses its last value.
    std::string header;
    for (int i = 0; i < 64; ++i) header += "Time,";
    std::string fullRow;
    for (int i = 0; i < 63; ++i) fullRow += wide + ",";
    // Copied before the last field is added: the second row ends after 63 wide fields, 4032 bytes,
    // since a 64th would need 4096.
    const std::string overRow = fullRow;
    fullRow += last + ",";
    ASSERT_EQ(fullRow.size(), 4094u);

    EXPECT_EQ(record({full, over, {csvItemRef(f)}}),
              header + "Frame Number,\r" + fullRow + "\r" + overRow + "\r" + "7,\r");
}

// Names and values are cut separately. The 5000-byte name takes the battery's name with it, but
// the row keeps all three values.
TEST_F(CsvFileTest, NameLongerThanTheLineIsDroppedWithTheRestOfTheHeader) {
    const CsvItemFrameNumber f = frameItem(1);
    CsvItemTime longName = timeItem("t");
    // Slot 1 is the name that unit 1 selects.
    longName.names[1] = std::string(5000, 'n');
    CsvItemByte battery(CsvItemType::Battery);
    battery.unit = 1;
    battery.value = 87;

    EXPECT_EQ(record({{csvItemRef(f), csvItemRef(longName), csvItemRef(battery)}}),
              "Frame Number,\r1,t,87,\r");
}

// All 64 bytes of the text are x with no terminator, so the array's size has to end the field.
TEST_F(CsvFileTest, TimeTextWithoutTerminatorStopsAtItsBuffer) {
    CsvItemTime t;
    t.unit = 1;
    std::fill(std::begin(t.text), std::end(t.text), 'x');
    EXPECT_EQ(record({{csvItemRef(t)}}), "Time,\r" + std::string(64, 'x') + ",\r");
}

// /dev/full accepts the open and fails every write that reaches it: the first row goes to the
// file at once, so its failure is reported at once.
TEST_F(CsvFileTest, WriteFailuresAreReported) {
    const CsvItemFrameNumber f = frameItem(123456);
    ZQCSV_Handle* handle = nullptr;
    ASSERT_EQ(ZQCSV_Init("/dev/full", 0, &handle), 0);
    ASSERT_EQ(ZQCSV_AddItem(handle, csvItemRef(f)), 0);
    EXPECT_EQ(ZQCSV_EndLine(handle), -1);
    // The failure stays with the handle, so StartNewLine, which ends no row, reports it too.
    EXPECT_EQ(ZQCSV_StartNewLine(handle), -1);
    EXPECT_EQ(ZQCSV_DeInit(handle), -1);
    EXPECT_EQ(ZQCSV_EndLine(handle), -1);  // closed all the same
}

// The disk fills while held rows wait: the row whose end overflows the buffer reports it, and
// so does every later call. The file is cut back to its last whole row, and the status names the
// rows it holds and the error, also once the handle is closed.
TEST_F(CsvFileTest, AFullDiskIsReportedWhenHeldRowsReachIt) {
    for (const rlim_t room : {rlim_t{3}, rlim_t{1024}, rlim_t{100000}}) {
        SCOPED_TRACE(room);
        const FileSizeLimit full(room);
        const std::string file = path("full.csv");
        const CsvItemFrameNumber f = frameItem(123456);
        ZQCSV_Handle* handle = nullptr;
        ASSERT_EQ(ZQCSV_Init(file.c_str(), 0, &handle), 0);
        int failedAt = -1;
        for (int row = 0; row < 100000 && failedAt < 0; ++row) {
            ZQCSV_AddItem(handle, csvItemRef(f));
            if (ZQCSV_EndLine(handle) != 0) failedAt = row;
        }
        EXPECT_GE(failedAt, 0);
        long long rows = -1;
        int error = 0;
        ASSERT_EQ(ZQCSV_GetFileStatus(handle, &rows, &error), 0);
        EXPECT_EQ(error, EFBIG);
        EXPECT_EQ(ZQCSV_StartNewLine(handle), -1);
        ZQCSV_AddItem(handle, csvItemRef(f));
        EXPECT_EQ(ZQCSV_EndLine(handle), -1);
        EXPECT_EQ(ZQCSV_DeInit(handle), -1);

        // Whole lines only: the header (when it fitted) and exactly the rows the status names.
        std::string expected = room < 14 ? "" : "Frame Number,\r";
        for (long long row = 0; row < rows; ++row) expected += "123456,\r";
        EXPECT_EQ(readFile(file), expected);
        EXPECT_LE(expected.size(), room);
        EXPECT_GT(expected.size() + 8, room);  // no room was left for one more row
        long long closedRows = -1;
        int closedError = 0;
        ASSERT_EQ(ZQCSV_GetFileStatus(handle, &closedRows, &closedError), 0);
        EXPECT_EQ(closedRows, rows);
        EXPECT_EQ(closedError, EFBIG);
    }
}

TEST_F(CsvFileTest, StatusOfAFileWrittenWholeAndOfUnknownAddresses) {
    const std::string file = path("whole.csv");
    const CsvItemFrameNumber f = frameItem(9);
    ZQCSV_Handle* handle = nullptr;
    ASSERT_EQ(ZQCSV_Init(file.c_str(), 0, &handle), 0);
    long long rows = -1;
    int error = -1;
    ASSERT_EQ(ZQCSV_GetFileStatus(handle, &rows, &error), 0);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(error, 0);
    for (int row = 0; row < 3; ++row) {
        ASSERT_EQ(ZQCSV_AddItem(handle, csvItemRef(f)), 0);
        ASSERT_EQ(ZQCSV_EndLine(handle), 0);
    }
    ASSERT_EQ(ZQCSV_DeInit(handle), 0);
    ASSERT_EQ(ZQCSV_GetFileStatus(handle, &rows, &error), 0);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(error, 0);

    int stranger = 0;
    EXPECT_EQ(ZQCSV_GetFileStatus(reinterpret_cast<ZQCSV_Handle*>(&stranger), &rows, &error), -1);
    EXPECT_EQ(ZQCSV_GetFileStatus(nullptr, &rows, &error), -1);
    EXPECT_EQ(ZQCSV_GetFileStatus(handle, nullptr, &error), -1);
}

}  // namespace
