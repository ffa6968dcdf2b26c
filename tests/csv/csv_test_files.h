// A private temporary folder per test and helpers to record rows and read files back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frames/csv_item_builders.h"
#include "zqcsv/zqcsv.h"

class CsvFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zqcsv-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Records the rows (each a list of items) to a new file the way the GUI does, closes it and
    // returns its bytes.
    std::string record(const std::vector<std::vector<CsvItemRef>>& rows) {
        const std::string file = path("rows.csv");
        ZQCSV_Handle* handle = nullptr;
        EXPECT_EQ(ZQCSV_Init(file.c_str(), static_cast<int>(file.size()), &handle), 0);
        for (const auto& row : rows) {
            EXPECT_EQ(ZQCSV_StartNewLine(handle), 0);
            for (const CsvItemRef& item : row) EXPECT_EQ(ZQCSV_AddItem(handle, item), 0);
            EXPECT_EQ(ZQCSV_EndLine(handle), 0);
        }
        EXPECT_EQ(ZQCSV_DeInit(handle), 0);
        return readFile(file);
    }

    std::filesystem::path dir_;
};

inline CsvItemTime timeItem(const char* text, uint8_t unit = 1) {
    CsvItemTime item;
    item.unit = unit;
    std::snprintf(item.text, sizeof item.text, "%s", text);
    return item;
}

inline CsvItemFrameNumber frameItem(int32_t value, uint8_t unit = 1) {
    CsvItemFrameNumber item;
    item.unit = unit;
    item.value = value;
    return item;
}
