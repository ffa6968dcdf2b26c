/*
 * Defines the constructors that give each CSV record its type code and its table of column names.
 * Each one fills the whole table with "undef" and then names the slots its type uses. Constructors
 * that take a type code throw std::invalid_argument for a code they do not serve, so a finished
 * record has names that fit its type.
 */
#include "frames/csv_item_builders.h"

#include <initializer_list>
#include <stdexcept>

namespace {

// Every slot holds "undef" except those a type names.
template <size_t N>
void clearNames(std::string (&names)[N]) {
    for (std::string& name : names) name = "undef";
}

// Names the slots from first on, in order.
template <size_t N>
void nameSlots(std::string (&names)[N], size_t first, std::initializer_list<const char*> named) {
    // There is no bounds check: first plus the number of names must not exceed N.
    for (const char* name : named) names[first++] = name;
}

// One row per type code that CsvItemVector3 accepts; a new three-axis type needs a row here.
struct AxisNames {
    CsvItemType code;
    const char* names[6];  // slots 3 to 8: the first unit's X, Y, Z, then the second unit's
};

const AxisNames kVector3Names[] = {
    {CsvItemType::Accel,
     {"Accel(g)-X", "Accel(g)-Y", "Accel(g)-Z", "Accel(m/s2)-X", "Accel(m/s2)-Y", "Accel(m/s2)-Z"}},
    {CsvItemType::AccelRaw,
     {"AccelRaw(g)-X", "AccelRaw(g)-Y", "AccelRaw(g)-Z", "AccelRaw(m/s2)-X", "AccelRaw(m/s2)-Y",
      "AccelRaw(m/s2)-Z"}},
    {CsvItemType::LinearAccel,
     {"LinearAccel(g)-X", "LinearAccel(g)-Y", "LinearAccel(g)-Z", "LinearAccel(m/s2)-X",
      "LinearAccel(m/s2)-Y", "LinearAccel(m/s2)-Z"}},
    {CsvItemType::Gyro,
     {"Gyroscope(Degree/s)-X", "Gyroscope(Degree/s)-Y", "Gyroscope(Degree/s)-Z", "Gyroscope(Rad/s)-X",
      "Gyroscope(Rad/s)-Y", "Gyroscope(Rad/s)-Z"}},
    {CsvItemType::GyroRaw,
     {"Gyroscope(Degree/s)-X", "Gyroscope(Degree/s)-Y", "Gyroscope(Degree/s)-Z", "Gyroscope(Rad/s)-X",
      "Gyroscope(Rad/s)-Y", "Gyroscope(Rad/s)-Z"}},
};

}  // namespace

// The three groups start at slots 4, 8 and 12. The Euler groups have three names each, so slots 7
// and 11 stay "undef", as do 0 to 3.
CsvItemAttitude::CsvItemAttitude() : CsvItemHeader{CsvItemType::Attitude} {
    clearNames(names);
    nameSlots(names, 4, {"Euler Angle(Degree)-X", "Euler Angle(Degree)-Y", "Euler Angle(Degree)-Z"});
    nameSlots(names, 8, {"Euler Angle(Radius)-X", "Euler Angle(Radius)-Y", "Euler Angle(Radius)-Z"});
    nameSlots(names, 12, {"Quaternion-W", "Quaternion-X", "Quaternion-Y", "Quaternion-Z"});
}

CsvItemVector3::CsvItemVector3(CsvItemType code) : CsvItemHeader{code} {
    for (const AxisNames& axes : kVector3Names) {
        if (axes.code != code) continue;
        clearNames(names);
        // The six names land in slots 3 to 8: for LinearAccel, slot 3 gets "LinearAccel(g)-X" and
        // slot 8 "LinearAccel(m/s2)-Z".
        for (size_t i = 0; i < 6; ++i) names[3 + i] = axes.names[i];
        return;
    }
    throw std::invalid_argument("CsvItemVector3: not a three-axis type code");
}

CsvItemMag::CsvItemMag(CsvItemType code) : CsvItemHeader{code} {
    // Both accepted codes get the same column names, so only the type code tells calibrated and
    // raw records apart.
    if (code != CsvItemType::Mag && code != CsvItemType::MagRaw)
        throw std::invalid_argument("CsvItemMag: not a magnetic-field type code");
    clearNames(names);
    nameSlots(names, 3, {"Magnetometer(mGauss)-X", "Magnetometer(mGauss)-Y", "Magnetometer(mGauss)-Z"});
}

CsvItemTime::CsvItemTime() : CsvItemHeader{CsvItemType::Time} {
    clearNames(names);
    nameSlots(names, 1, {"Time"});
}

CsvItemFrameNumber::CsvItemFrameNumber() : CsvItemHeader{CsvItemType::FrameNumber} {
    clearNames(names);
    nameSlots(names, 1, {"Frame Number"});
}

CsvItemScalar::CsvItemScalar() : CsvItemHeader{CsvItemType::Pressure} {
    clearNames(names);
    nameSlots(names, 1, {"Baro(Pa)"});
}

// One record type serves two codes, and the code alone decides the name in slot 1.
CsvItemByte::CsvItemByte(CsvItemType code) : CsvItemHeader{code} {
    switch (code) {
        case CsvItemType::Temperature:
            clearNames(names);
            nameSlots(names, 1, {"Temprature(Degree)"});
            return;
        case CsvItemType::Battery:
            clearNames(names);
            nameSlots(names, 1, {"Battery Percent"});
            return;
        default:
            throw std::invalid_argument("CsvItemByte: not a temperature or battery type code");
    }
}
