// The item records as their constructors build them.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "frames/csv_item_builders.h"

namespace {

// The vector has one entry per slot of the record's array, so comparing it checks the number of
// slots too.
template <class Record>
std::vector<std::string> namesOf(const Record& record) {
    return std::vector<std::string>(std::begin(record.names), std::end(record.names));
}

// Every slot starts as undef and the listed ones are replaced: a count of 2 with Time in slot 1
// gives undef, Time. Slots must be below count, as the index is not checked.
std::vector<std::string> expectedNames(size_t count, const std::map<size_t, std::string>& named) {
    std::vector<std::string> names(count, "undef");
    for (const auto& [slot, name] : named) names[slot] = name;
    return names;
}

// A name's slot is the unit times the number of axes plus the axis, so with three axes the Y name
// of unit 2 is in slot 7. Slots 0 to 2 belong to unit 0 and stay undef.
std::map<size_t, std::string> axisNames(const std::string& firstUnit, const std::string& secondUnit) {
    return {{3, firstUnit + "-X"},  {4, firstUnit + "-Y"},  {5, firstUnit + "-Z"},
            {6, secondUnit + "-X"}, {7, secondUnit + "-Y"}, {8, secondUnit + "-Z"}};
}

TEST(CsvItemRecords, EveryTypeCodeHasItsNamesAndUndefElsewhere) {
    // The attitude has four slots for each unit, as a quaternion needs: unit 1 starts at 4, unit 2
    // at 8 and unit 3 at 12. Euler angles fill three of them, which leaves slots 7 and 11 undef.
    // Unit 2 has names here although an attitude with that unit writes nothing to the file.
    EXPECT_EQ(namesOf(CsvItemAttitude()), expectedNames(16, {{4, "Euler Angle(Degree)-X"},
                                                             {5, "Euler Angle(Degree)-Y"},
                                                             {6, "Euler Angle(Degree)-Z"},
                                                             {8, "Euler Angle(Radius)-X"},
                                                             {9, "Euler Angle(Radius)-Y"},
                                                             {10, "Euler Angle(Radius)-Z"},
                                                             {12, "Quaternion-W"},
                                                             {13, "Quaternion-X"},
                                                             {14, "Quaternion-Y"},
                                                             {15, "Quaternion-Z"}}));

    const std::pair<CsvItemType, std::map<size_t, std::string>> vector3[] = {
        {CsvItemType::Accel, axisNames("Accel(g)", "Accel(m/s2)")},
        {CsvItemType::AccelRaw, axisNames("AccelRaw(g)", "AccelRaw(m/s2)")},
        {CsvItemType::LinearAccel, axisNames("LinearAccel(g)", "LinearAccel(m/s2)")},
        {CsvItemType::Gyro, axisNames("Gyroscope(Degree/s)", "Gyroscope(Rad/s)")},
        {CsvItemType::GyroRaw, axisNames("Gyroscope(Degree/s)", "Gyroscope(Rad/s)")},
    };
    for (const auto& [code, names] : vector3) {
        const CsvItemVector3 item(code);
        EXPECT_EQ(item.type, code);
        EXPECT_EQ(namesOf(item), expectedNames(9, names)) << static_cast<int>(code);
    }

    // Two units of three axes, of which only unit 1 has names.
    for (CsvItemType code : {CsvItemType::Mag, CsvItemType::MagRaw}) {
        const CsvItemMag item(code);
        EXPECT_EQ(item.type, code);
        EXPECT_EQ(namesOf(item), expectedNames(6, {{3, "Magnetometer(mGauss)-X"},
                                                   {4, "Magnetometer(mGauss)-Y"},
                                                   {5, "Magnetometer(mGauss)-Z"}}));
    }

    // One value per record, so the slot is the unit itself.
    EXPECT_EQ(namesOf(CsvItemTime()), expectedNames(2, {{1, "Time"}}));
    EXPECT_EQ(namesOf(CsvItemFrameNumber()), expectedNames(2, {{1, "Frame Number"}}));
    EXPECT_EQ(namesOf(CsvItemScalar()), expectedNames(2, {{1, "Baro(Pa)"}}));
    EXPECT_EQ(namesOf(CsvItemByte(CsvItemType::Temperature)), expectedNames(2, {{1, "Temprature(Degree)"}}));
    EXPECT_EQ(namesOf(CsvItemByte(CsvItemType::Battery)), expectedNames(2, {{1, "Battery Percent"}}));
}

// A new record still needs a unit: with unit 0 the attitude writes nothing and the others write
// their values under undef, so whoever fills it in must choose one.
TEST(CsvItemRecords, BuiltWithUnitZeroAndZeroValues) {
    const CsvItemAttitude attitude;
    EXPECT_EQ(attitude.type, CsvItemType::Attitude);
    EXPECT_EQ(attitude.unit, 0);
    for (float v : attitude.v) EXPECT_EQ(v, 0.0f);
    // Besides the type code, reserved is the one number expected not to be zero, so clearing the
    // whole record would break this.
    EXPECT_EQ(attitude.reserved, 6);

    const CsvItemVector3 accel(CsvItemType::Accel);
    EXPECT_EQ(accel.unit, 0);
    EXPECT_EQ(accel.x + accel.y + accel.z, 0.0f);
    EXPECT_EQ(accel.reserved, 6);

    const CsvItemMag mag(CsvItemType::Mag);
    EXPECT_EQ(mag.unit, 0);
    EXPECT_EQ(mag.x + mag.y + mag.z, 0.0f);
    EXPECT_EQ(mag.reserved, 6);

    const CsvItemTime time;
    EXPECT_EQ(time.type, CsvItemType::Time);
    EXPECT_EQ(time.unit, 0);
    // The explicit length compares all bytes of the buffer, not just those before the first zero.
    EXPECT_EQ(std::string(time.text, sizeof time.text), std::string(sizeof time.text, '\0'));

    const CsvItemFrameNumber frame;
    EXPECT_EQ(frame.type, CsvItemType::FrameNumber);
    EXPECT_EQ(frame.unit, 0);
    EXPECT_EQ(frame.value, 0);

    const CsvItemScalar pressure;
    EXPECT_EQ(pressure.type, CsvItemType::Pressure);
    EXPECT_EQ(pressure.unit, 0);
    EXPECT_EQ(pressure.value, 0.0f);
    EXPECT_EQ(pressure.reserved, 6);

    const CsvItemByte battery(CsvItemType::Battery);
    EXPECT_EQ(battery.type, CsvItemType::Battery);
    EXPECT_EQ(battery.unit, 0);
    EXPECT_EQ(battery.value, 0);
}

// A reference passes on a code and an address, so a record built with a foreign code would be read
// by the wrong layout.
TEST(CsvItemRecords, CodeOfAnotherRecordIsRefused) {
    EXPECT_THROW(CsvItemVector3(CsvItemType::Mag), std::invalid_argument);
    EXPECT_THROW(CsvItemVector3(CsvItemType::Attitude), std::invalid_argument);
    EXPECT_THROW(CsvItemMag(CsvItemType::Gyro), std::invalid_argument);
    EXPECT_THROW(CsvItemByte(CsvItemType::FrameNumber), std::invalid_argument);
    EXPECT_THROW(CsvItemByte(static_cast<CsvItemType>(200)), std::invalid_argument);
}

TEST(CsvItemRecords, ReferenceCarriesTheRecordsCodeAndAddress) {
    const CsvItemMag mag(CsvItemType::MagRaw);
    const CsvItemRef ref = csvItemRef(mag);
    EXPECT_EQ(ref.type, CsvItemType::MagRaw);
    // The reference points at the record and holds no copy, so the record must outlive it.
    EXPECT_EQ(ref.item, &mag);
    EXPECT_EQ(CsvItemRef{}.item, nullptr);
}

}  // namespace
