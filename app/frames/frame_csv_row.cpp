/*
 * Turns a decoded frame into CSV items and adds them to the handle's current row. Each item is
 * built as a local record, given its values and a unit, and passed on by reference. The time and
 * the frame number come first, then the groups in the order walkFrameGroups reports them. Nothing
 * here ends the row; that is left to the caller.
 */
#include "frames/frame_csv_row.h"

#include <algorithm>
#include <cstdio>

#include "frames/csv_item_builders.h"

namespace {

// Unit selectors: the quaternion's columns, and the first unit of every other item.
constexpr std::uint8_t kQuaternionUnit = 3;
constexpr std::uint8_t kFirstUnit = 1;

template <typename Item>
void add(ZQCSV_Handle* handle, Item& item, std::uint8_t unit) {
    // The unit must be set before the call. The reference carries the item's address, and the
    // items are locals, so it is valid only until the calling function returns.
    item.unit = unit;
    ZQCSV_AddItem(handle, csvItemRef(item));
}

// Takes the item by value, so callers can pass a temporary. It works for any record with x, y and
// z.
template <typename Item>
void addAxes(ZQCSV_Handle* handle, Item item, const std::array<float, 3>& values) {
    item.x = values[0];
    item.y = values[1];
    item.z = values[2];
    add(handle, item, kFirstUnit);
}

// The item types of the three-axis groups, accel to magraw in bit order.
constexpr CsvItemType kAxesTypes[] = {CsvItemType::Accel,       CsvItemType::Gyro,     CsvItemType::Mag,
                                      CsvItemType::LinearAccel, CsvItemType::AccelRaw, CsvItemType::GyroRaw,
                                      CsvItemType::MagRaw};

CsvItemType axesType(FrameGroup group) {
    // Valid from accel to magraw only. Accel gives index 0, and magraw, six groups later, gives 6,
    // which is MagRaw; the table must keep the order of the groups.
    return kAxesTypes[static_cast<int>(group) - static_cast<int>(FrameGroup::accel)];
}

void addGroup(ZQCSV_Handle* handle, const FrameBytes& frame, const FrameGroupSpan& span) {
    const std::size_t at = span.offset;
    switch (span.group) {
        case FrameGroup::quat: {
            CsvItemAttitude item;
            const std::array<float, 4> q = readQuaternion(frame, at);
            std::copy(q.begin(), q.end(), item.v);
            add(handle, item, kQuaternionUnit);
            break;
        }
        // Shares the record type with the quaternion; the unit tells them apart. A frame with both
        // groups adds two attitude items.
        case FrameGroup::euler: {
            CsvItemAttitude item;
            const std::array<float, 3> angles = readVector3(frame, at);
            std::copy(angles.begin(), angles.end(), item.v);
            add(handle, item, kFirstUnit);
            break;
        }
        case FrameGroup::mag:
        case FrameGroup::magraw:
            addAxes(handle, CsvItemMag(axesType(span.group)), readVector3(frame, at));
            break;
        case FrameGroup::baro: {
            CsvItemScalar item;
            item.value = frame.f32(at);
            add(handle, item, kFirstUnit);
            break;
        }
        case FrameGroup::temp:
        case FrameGroup::battery: {
            CsvItemByte item(span.group == FrameGroup::temp ? CsvItemType::Temperature
                                                            : CsvItemType::Battery);
            item.value = frame.u8(at);
            add(handle, item, kFirstUnit);
            break;
        }
        case FrameGroup::magstatus:  // shown, not recorded
            break;
        // Takes the accel and gyro groups, raw ones included. A new group of another kind needs
        // its own case, or axesType would index outside its table.
        default:
            addAxes(handle, CsvItemVector3(axesType(span.group)), readVector3(frame, at));
            break;
    }
}

}  // namespace

void addFrameItems(ZQCSV_Handle* handle, const FrameBytes& frame, const QDateTime& decodedAt) {
    CsvItemTime time;
    const QDate date = decodedAt.date();
    const QTime clock = decodedAt.time();
    // The milliseconds follow a colon and are padded to three digits: 9:05:07 and 42 ms give
    // "09:05:07:042". The size limit keeps the text within the field.
    std::snprintf(time.text, sizeof time.text, "%d-%02d-%02d %02d:%02d:%02d:%03d", date.year(), date.month(),
                  date.day(), clock.hour(), clock.minute(), clock.second(), clock.msec());
    add(handle, time, kFirstUnit);

    CsvItemFrameNumber number;
    number.value = static_cast<std::int32_t>(frame.frameNumber());
    add(handle, number, kFirstUnit);

    walkFrameGroups(frame, [&](const FrameGroupSpan& span) { addGroup(handle, frame, span); });
}
