/*
 * Turns one typed item into CSV fields. The type code picks the record layout, appendRecord checks
 * the record and casts it, and the appendFields overload for that layout lets the unit selector
 * choose the name slots and values. Each accepted item offers as many names as values, so the
 * columns line up while every row adds the same items, with the same units, in the same order.
 */
#include "csv_item_fields.h"

#include <cstring>

namespace {

template <class Record>
void appendNames(const Record& record, int first, int count, CsvLine* header) {
    if (header == nullptr) return;
    for (int slot = first; slot < first + count; ++slot) header->appendText(record.names[slot]);
}

// Records with one value use name slot 0 or 1; false for any other unit selector.
template <class Record>
bool appendSingleName(const Record& record, CsvLine* header) {
    // unit is unsigned, so this one test keeps the slot within the record's two names.
    if (record.unit > 1) return false;
    appendNames(record, record.unit, 1, header);
    return true;
}

// Three-axis records: one group of three names per unit selector below unitCount.
template <class Record>
void appendAxes(const Record& record, int unitCount, CsvLine* header, CsvLine& row) {
    if (record.unit >= unitCount) return;
    // Unit 1 takes slots 3 to 5 and unit 2 slots 6 to 8. The unit changes only the names; x, y and
    // z are written as stored.
    appendNames(record, 3 * record.unit, 3, header);
    row.appendFixed(record.x, 6);
    row.appendFixed(record.y, 6);
    row.appendFixed(record.z, 6);
}

void appendFields(const CsvItemAttitude& record, CsvLine* header, CsvLine& row) {
    int first;
    int count;
    switch (record.unit) {
        case 1:  // Euler angles in degrees
            first = 4;
            count = 3;
            break;
        case 3:  // quaternion w, x, y, z
            first = 12;
            count = 4;
            break;
        default:  // unit 2 (radians) is named in the record but writes nothing, like every other
            return;
    }
    appendNames(record, first, count, header);
    // v[3] is written only for a quaternion; Euler angles use v[0] to v[2].
    for (int i = 0; i < count; ++i) row.appendFixed(record.v[i], 6);
}

void appendFields(const CsvItemVector3& record, CsvLine* header, CsvLine& row) {
    appendAxes(record, 3, header, row);
}

void appendFields(const CsvItemMag& record, CsvLine* header, CsvLine& row) {
    appendAxes(record, 2, header, row);
}

void appendFields(const CsvItemTime& record, CsvLine* header, CsvLine& row) {
    if (appendSingleName(record, header))
        row.appendText(std::string_view(record.text, strnlen(record.text, sizeof record.text)));
}

void appendFields(const CsvItemFrameNumber& record, CsvLine* header, CsvLine& row) {
    if (appendSingleName(record, header)) row.appendInt(record.value);
}

void appendFields(const CsvItemScalar& record, CsvLine* header, CsvLine& row) {
    // Ten decimals show the float's own rounding: a stored 0.1 comes out as 0.1000000015.
    if (appendSingleName(record, header)) row.appendFixed(record.value, 10);
}

void appendFields(const CsvItemByte& record, CsvLine* header, CsvLine& row) {
    if (appendSingleName(record, header)) row.appendInt(record.value);
}

template <class Record>
bool appendRecord(const CsvItemRef& item, CsvLine* header, CsvLine& row) {
    // The cast below is unchecked, so the record must carry exactly the type code of the
    // reference: Accel with a Gyro record is refused although both share a layout.
    if (item.item == nullptr || item.item->type != item.type) return false;
    appendFields(static_cast<const Record&>(*item.item), header, row);
    // Also true when the unit selector made appendFields write nothing.
    return true;
}

}  // namespace

bool appendItemFields(const CsvItemRef& item, CsvLine* header, CsvLine& row) {
    switch (item.type) {
        case CsvItemType::Attitude:
            return appendRecord<CsvItemAttitude>(item, header, row);
        case CsvItemType::Accel:
        case CsvItemType::AccelRaw:
        case CsvItemType::LinearAccel:
        case CsvItemType::Gyro:
        case CsvItemType::GyroRaw:
            return appendRecord<CsvItemVector3>(item, header, row);
        case CsvItemType::Mag:
        case CsvItemType::MagRaw:
            return appendRecord<CsvItemMag>(item, header, row);
        case CsvItemType::Time:
            return appendRecord<CsvItemTime>(item, header, row);
        case CsvItemType::FrameNumber:
            return appendRecord<CsvItemFrameNumber>(item, header, row);
        case CsvItemType::Pressure:
            return appendRecord<CsvItemScalar>(item, header, row);
        case CsvItemType::Temperature:
        case CsvItemType::Battery:
            return appendRecord<CsvItemByte>(item, header, row);
    }
    return true;  // a type code this library does not know: nothing to write
}
