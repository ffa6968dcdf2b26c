// What each item writes, by type code and unit selector: column names and value formats.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "csv_test_files.h"

namespace {

using CsvItemFormatTest = CsvFilesTest;

// Returned as a pointer to the header so that all records fit one table; shared_ptr still destroys
// the full record, because make_shared remembers its type. Only the quaternion, unit 3, writes d.
std::shared_ptr<CsvItemHeader> attitude(uint8_t unit, float a, float b, float c, float d) {
    auto item = std::make_shared<CsvItemAttitude>();
    item->unit = unit;
    item->v[0] = a;
    item->v[1] = b;
    item->v[2] = c;
    item->v[3] = d;
    return item;
}

// Record has to be the type that belongs to the code: the constructors throw std::invalid_argument
// for a code of another record.
template <class Record>
std::shared_ptr<CsvItemHeader> axes(CsvItemType code, uint8_t unit, float x, float y, float z) {
    auto item = std::make_shared<Record>(code);
    item->unit = unit;
    item->x = x;
    item->y = y;
    item->z = z;
    return item;
}

// For records that need no code passed in, because their default constructor sets it.
template <class Record, class Value>
std::shared_ptr<CsvItemHeader> single(uint8_t unit, Value value) {
    auto item = std::make_shared<Record>();
    item->unit = unit;
    item->value = value;
    return item;
}

// CsvItemByte serves both temperature and battery, so the code has to be passed in.
std::shared_ptr<CsvItemHeader> byteItem(CsvItemType code, uint8_t unit, int32_t value) {
    auto item = std::make_shared<CsvItemByte>(code);
    item->unit = unit;
    item->value = value;
    return item;
}

std::shared_ptr<CsvItemHeader> timeText(uint8_t unit, const char* text) {
    return std::make_shared<CsvItemTime>(timeItem(text, unit));
}

// For Accel(g) this gives Accel(g)-X,Accel(g)-Y,Accel(g)-Z, with the closing comma that every
// field has.
std::string xyzNames(const std::string& prefix) { return prefix + "-X," + prefix + "-Y," + prefix + "-Z,"; }

// Empty header and row mean that the unit makes the item write nothing at all.
struct FormatCase {
    std::string label;
    std::shared_ptr<CsvItemHeader> item;
    std::string header;  // names written while the header is pending
    std::string row;     // values
};

// The unit picks the column names. A unit the item does not know writes nothing. Unit 0 writes the
// values under undef, except for the attitude, which of the units tried here writes only for 1 and
// 3.
std::vector<FormatCase> formatCases() {
    const std::string undef3 = "undef,undef,undef,";
    std::vector<FormatCase> cases = {
        {"quaternion", attitude(3, 1, 0, 0, 0), "Quaternion-W,Quaternion-X,Quaternion-Y,Quaternion-Z,",
         "1.000000,0.000000,0.000000,0.000000,"},
        {"euler degrees", attitude(1, 10.5f, -20.25f, 180, 9), xyzNames("Euler Angle(Degree)"),
         "10.500000,-20.250000,180.000000,"},
        {"attitude unit 0", attitude(0, 1, 2, 3, 4), "", ""},
        {"attitude unit 2 (radians)", attitude(2, 1, 2, 3, 4), "", ""},
        {"attitude unit 4", attitude(4, 1, 2, 3, 4), "", ""},
        {"attitude unit 255", attitude(255, 1, 2, 3, 4), "", ""},
        {"time", timeText(1, "2024-03-05 14:07:09:042"), "Time,", "2024-03-05 14:07:09:042,"},
        {"time unit 0", timeText(0, "t"), "undef,", "t,"},
        {"time unit 2", timeText(2, "t"), "", ""},
        {"frame number", single<CsvItemFrameNumber>(1, 12345), "Frame Number,", "12345,"},
        {"negative frame number", single<CsvItemFrameNumber>(1, -7), "Frame Number,", "-7,"},
        {"frame number unit 0", single<CsvItemFrameNumber>(0, 1), "undef,", "1,"},
        {"frame number unit 2", single<CsvItemFrameNumber>(2, 1), "", ""},
        {"pressure", single<CsvItemScalar>(1, 12.5f), "Baro(Pa),", "12.5000000000,"},
        {"pressure unit 0", single<CsvItemScalar>(0, 101325.0f), "undef,", "101325.0000000000,"},
        {"pressure unit 2", single<CsvItemScalar>(2, 1.0f), "", ""},
        {"temperature", byteItem(CsvItemType::Temperature, 1, 25), "Temprature(Degree),", "25,"},
        {"temperature unit 2", byteItem(CsvItemType::Temperature, 2, 25), "", ""},
        {"battery", byteItem(CsvItemType::Battery, 1, 87), "Battery Percent,", "87,"},
        {"battery unit 0", byteItem(CsvItemType::Battery, 0, 87), "undef,", "87,"},
    };

    struct AxisCase {
        CsvItemType code;
        std::string firstUnit, secondUnit;
    };
    // Gyro and GyroRaw share their column names, so a file with both tells them apart only by
    // position.
    const AxisCase vector3[] = {
        {CsvItemType::Accel, "Accel(g)", "Accel(m/s2)"},
        {CsvItemType::AccelRaw, "AccelRaw(g)", "AccelRaw(m/s2)"},
        {CsvItemType::LinearAccel, "LinearAccel(g)", "LinearAccel(m/s2)"},
        {CsvItemType::Gyro, "Gyroscope(Degree/s)", "Gyroscope(Rad/s)"},
        {CsvItemType::GyroRaw, "Gyroscope(Degree/s)", "Gyroscope(Rad/s)"},
    };
    // The same text is expected for each unit that writes, since the unit changes the names and
    // does not convert the numbers. All three are exact in binary and print without rounding.
    const std::string values = "1.500000,-2.250000,0.125000,";
    for (const AxisCase& c : vector3) {
        const std::string code = "code " + std::to_string(static_cast<int>(c.code));
        cases.push_back(
            {code + " unit 0", axes<CsvItemVector3>(c.code, 0, 1.5f, -2.25f, 0.125f), undef3, values});
        cases.push_back(
            {code, axes<CsvItemVector3>(c.code, 1, 1.5f, -2.25f, 0.125f), xyzNames(c.firstUnit), values});
        cases.push_back({code + " unit 2", axes<CsvItemVector3>(c.code, 2, 1.5f, -2.25f, 0.125f),
                         xyzNames(c.secondUnit), values});
        cases.push_back({code + " unit 3", axes<CsvItemVector3>(c.code, 3, 1.5f, -2.25f, 0.125f), "", ""});
    }
    // Magnetometer records name one unit only, so unit 2 already writes nothing, where the records
    // above still write and stop at unit 3.
    for (CsvItemType code : {CsvItemType::Mag, CsvItemType::MagRaw}) {
        const std::string label = "code " + std::to_string(static_cast<int>(code));
        cases.push_back({label + " unit 0", axes<CsvItemMag>(code, 0, 1.5f, -2.25f, 0.125f), undef3, values});
        cases.push_back({label, axes<CsvItemMag>(code, 1, 1.5f, -2.25f, 0.125f),
                         xyzNames("Magnetometer(mGauss)"), values});
        cases.push_back({label + " unit 2", axes<CsvItemMag>(code, 2, 1.5f, -2.25f, 0.125f), "", ""});
    }
    return cases;
}

// For battery the file reads Battery Percent,\r87,\r87,2,\r and for an item that writes nothing
// \r\r2,\r. The added frame number shows that the second row goes on after the item.
TEST_F(CsvItemFormatTest, EveryTypeCodeAndUnit) {
    const CsvItemFrameNumber next = frameItem(2);
    for (const FormatCase& c : formatCases()) {
        SCOPED_TRACE(c.label);
        const CsvItemRef item{c.item->type, c.item.get()};
        // The second row shows the values without names once the header is written.
        EXPECT_EQ(record({{item}, {item, csvItemRef(next)}}),
                  c.header + "\r" + c.row + "\r" + c.row + "2,\r");
    }
}

// Follows the process locale, so it gives the expected text only while that is C. The 400 bytes
// leave ample room: FLT_MAX has 39 digits before the point.
std::string printed(const char* format, double value) {
    char text[400];
    std::snprintf(text, sizeof text, format, value);
    return std::string(text) + ",";
}

// The values read exactly as the C formats print them in the C locale, for every float.
TEST_F(CsvItemFormatTest, FloatsReadAsTheCFormats) {
    // 1e-7 shows as 0.000000 with six decimals but as 0.0000001000 with ten, and 5e-11 lies at the
    // rounding edge of the tenth.
    const float values[] = {0.0f,         -0.0f,   12.5f,    1e-7f,    5e-11f,    -123456.789f, FLT_MIN,
                            FLT_TRUE_MIN, FLT_MAX, -FLT_MAX, INFINITY, -INFINITY, NAN,          -NAN};
    for (float value : values) {
        SCOPED_TRACE(value);
        auto gyro = axes<CsvItemVector3>(CsvItemType::Gyro, 1, value, -value, 0.5f);
        auto pressure = single<CsvItemScalar>(1, value);
        const std::string file =
            record({{CsvItemRef{gyro->type, gyro.get()}, CsvItemRef{pressure->type, pressure.get()}}});
        // Cuts off the header, which ends at the first carriage return, and compares the row
        // alone.
        EXPECT_EQ(file.substr(file.find('\r') + 1), printed("%.6f", value) + printed("%.6f", -value) +
                                                        printed("%.6f", 0.5) + printed("%.10f", value) +
                                                        "\r");
    }
}

TEST_F(CsvItemFormatTest, IntegersReadAsTheCFormat) {
    // INT_MIN has no positive counterpart in 32 bits, so code that negates first and then prints
    // would overflow.
    for (int32_t value : {INT_MIN, -1, 0, 100, INT_MAX}) {
        const CsvItemFrameNumber f = frameItem(value);
        EXPECT_EQ(record({{csvItemRef(f)}}), "Frame Number,\r" + std::to_string(value) + ",\r");
    }
}

// A locale with a decimal comma: an installed one, else one compiled into the test's folder.
bool setCommaLocale(const std::filesystem::path& dir) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) return true;
    }
    // An output name with a slash makes localedef write the locale to that path instead of the
    // system's archive.
    const std::string compile =
        "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    // Only a failure to start the command at all counts here; whether the locale was built shows
    // in the final setlocale.
    if (std::system(compile.c_str()) == -1) return false;
    // LOCPATH has glibc look for locales in this folder.
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

// The GUI sets the process locale from the environment; a decimal comma must not reach the file.
TEST_F(CsvItemFormatTest, ProcessLocaleDoesNotChangeTheValues) {
    if (!setCommaLocale(dir_)) GTEST_SKIP() << "no locale with a decimal comma is available";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    auto pressure = single<CsvItemScalar>(1, 12.5f);
    const std::string file = record({{CsvItemRef{pressure->type, pressure.get()}}});
    // Set back before the check: the locale belongs to the whole process, and other tests print
    // their expected text with it.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(file, "Baro(Pa),\r12.5000000000,\r");
}

}  // namespace
