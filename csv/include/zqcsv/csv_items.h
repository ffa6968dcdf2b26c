// The typed items that ZQCSV_AddItem takes: a 16-byte reference naming the item's type and
// pointing to an item record. The records cross from the GUI program into the CSV library, so
// their layouts are part of the library's interface (offsets in bytes from the start of the
// record, 64-bit build). Both sides are built with the same toolchain and standard library, so
// a std::string name slot (32 bytes with libstdc++) has the same layout on both.
//
// The GUI program builds the records (their constructors live with its frame decoders); the
// library only reads them during ZQCSV_AddItem and keeps nothing of them. The records have no
// virtual destructor: destroy each through its own type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Type codes; they select the record layout, the column names and the value format.
enum class CsvItemType : uint8_t {
    Attitude = 1,      // CsvItemAttitude
    Accel = 2,         // CsvItemVector3
    AccelRaw = 3,      // CsvItemVector3
    LinearAccel = 4,   // CsvItemVector3
    Gyro = 5,          // CsvItemVector3
    GyroRaw = 6,       // CsvItemVector3
    Mag = 7,           // CsvItemMag
    MagRaw = 8,        // CsvItemMag
    Time = 64,         // CsvItemTime
    FrameNumber = 65,  // CsvItemFrameNumber
    Pressure = 66,     // CsvItemScalar
    Temperature = 67,  // CsvItemByte
    Battery = 68,      // CsvItemByte
};

// The start of every item record. unit selects which column names (and which values) the
// library writes; the constructors set it to 0, the caller sets the one it wants.
struct CsvItemHeader {
    CsvItemType type;
    uint8_t unit = 0;
};

// What ZQCSV_AddItem receives, by value: {record's type code, record's address}. The library
// picks the record layout by this type.
struct CsvItemRef {
    CsvItemType type{};
    const CsvItemHeader* item = nullptr;
};

// Unit selectors used by the GUI: 3 = quaternion (w, x, y, z), 1 = Euler angles in degrees.
struct CsvItemAttitude : CsvItemHeader {
    static constexpr int kNameCount = 16;
    CsvItemAttitude();
    std::string names[kNameCount];
    float v[4] = {};
    int32_t reserved = 6;  // set to 6 when built, read by nobody
};

// type: Accel, AccelRaw, LinearAccel, Gyro or GyroRaw; other codes throw std::invalid_argument.
struct CsvItemVector3 : CsvItemHeader {
    static constexpr int kNameCount = 9;
    explicit CsvItemVector3(CsvItemType code);
    std::string names[kNameCount];
    float x = 0, y = 0, z = 0;
    int32_t reserved = 6;  // set to 6 when built, read by nobody
};

// type: Mag or MagRaw; other codes throw std::invalid_argument.
struct CsvItemMag : CsvItemHeader {
    static constexpr int kNameCount = 6;
    explicit CsvItemMag(CsvItemType code);
    std::string names[kNameCount];
    float x = 0, y = 0, z = 0;
    int32_t reserved = 6;  // set to 6 when built, read by nobody
};

struct CsvItemTime : CsvItemHeader {
    static constexpr int kNameCount = 2;
    CsvItemTime();
    std::string names[kNameCount];
    char text[64] = {};  // NUL-terminated; the library never reads past its 64 bytes
};

struct CsvItemFrameNumber : CsvItemHeader {
    static constexpr int kNameCount = 2;
    CsvItemFrameNumber();
    std::string names[kNameCount];
    int32_t value = 0;
};

// Pressure.
struct CsvItemScalar : CsvItemHeader {
    static constexpr int kNameCount = 2;
    CsvItemScalar();
    std::string names[kNameCount];
    float value = 0;
    int32_t reserved = 6;  // set to 6 when built, read by nobody
};

// type: Temperature or Battery; other codes throw std::invalid_argument.
struct CsvItemByte : CsvItemHeader {
    static constexpr int kNameCount = 2;
    explicit CsvItemByte(CsvItemType code);
    std::string names[kNameCount];
    int32_t value = 0;
};

// The layouts both sides rely on. The records derive from CsvItemHeader and hold std::string, so
// they are not standard-layout and offsetof warns; GCC and Clang compute it exactly for such
// types (no virtual bases), so the check is real and only the warning is silenced.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(std::string) == 32, "name slots are 32-byte std::string objects");

static_assert(sizeof(CsvItemRef) == 16, "CsvItemRef must be 16 bytes");
static_assert(offsetof(CsvItemRef, type) == 0, "CsvItemRef::type at 0");
static_assert(offsetof(CsvItemRef, item) == 8, "CsvItemRef::item at 8");

static_assert(sizeof(CsvItemType) == 1, "type codes are one byte");
static_assert(offsetof(CsvItemHeader, type) == 0, "CsvItemHeader::type at 0");
static_assert(offsetof(CsvItemHeader, unit) == 1, "CsvItemHeader::unit at 1");

#define ZQCSV_ASSERT_HEADER(Record)                                    \
    static_assert(offsetof(Record, type) == 0, #Record "::type at 0"); \
    static_assert(offsetof(Record, unit) == 1, #Record "::unit at 1"); \
    static_assert(offsetof(Record, names) == 8, #Record "::names at 8")

ZQCSV_ASSERT_HEADER(CsvItemAttitude);
static_assert(sizeof(CsvItemAttitude) == 544, "CsvItemAttitude must be 544 bytes");
static_assert(offsetof(CsvItemAttitude, v) == 520, "CsvItemAttitude::v at 520");
static_assert(offsetof(CsvItemAttitude, reserved) == 536, "CsvItemAttitude::reserved at 536");

ZQCSV_ASSERT_HEADER(CsvItemVector3);
static_assert(sizeof(CsvItemVector3) == 312, "CsvItemVector3 must be 312 bytes");
static_assert(offsetof(CsvItemVector3, x) == 296, "CsvItemVector3::x at 296");
static_assert(offsetof(CsvItemVector3, y) == 300, "CsvItemVector3::y at 300");
static_assert(offsetof(CsvItemVector3, z) == 304, "CsvItemVector3::z at 304");
static_assert(offsetof(CsvItemVector3, reserved) == 308, "CsvItemVector3::reserved at 308");

ZQCSV_ASSERT_HEADER(CsvItemMag);
static_assert(sizeof(CsvItemMag) == 216, "CsvItemMag must be 216 bytes");
static_assert(offsetof(CsvItemMag, x) == 200, "CsvItemMag::x at 200");
static_assert(offsetof(CsvItemMag, y) == 204, "CsvItemMag::y at 204");
static_assert(offsetof(CsvItemMag, z) == 208, "CsvItemMag::z at 208");
static_assert(offsetof(CsvItemMag, reserved) == 212, "CsvItemMag::reserved at 212");

ZQCSV_ASSERT_HEADER(CsvItemTime);
static_assert(sizeof(CsvItemTime) == 136, "CsvItemTime must be 136 bytes");
static_assert(offsetof(CsvItemTime, text) == 72, "CsvItemTime::text at 72");

ZQCSV_ASSERT_HEADER(CsvItemFrameNumber);
static_assert(sizeof(CsvItemFrameNumber) == 80, "CsvItemFrameNumber must be 80 bytes");
static_assert(offsetof(CsvItemFrameNumber, value) == 72, "CsvItemFrameNumber::value at 72");

ZQCSV_ASSERT_HEADER(CsvItemScalar);
static_assert(sizeof(CsvItemScalar) == 80, "CsvItemScalar must be 80 bytes");
static_assert(offsetof(CsvItemScalar, value) == 72, "CsvItemScalar::value at 72");
static_assert(offsetof(CsvItemScalar, reserved) == 76, "CsvItemScalar::reserved at 76");

ZQCSV_ASSERT_HEADER(CsvItemByte);
static_assert(sizeof(CsvItemByte) == 80, "CsvItemByte must be 80 bytes");
static_assert(offsetof(CsvItemByte, value) == 72, "CsvItemByte::value at 72");

#undef ZQCSV_ASSERT_HEADER
#pragma GCC diagnostic pop
