/*
 * Turns a name or an open handle into the table index the SDK works with, by a linear search in
 * which the lowest match wins, and folds a by-name outcome into one int.
 */
#include "device_lookup.h"

#include <cstring>

#include "device_tables.h"

namespace trelvano::sdk {

int findCachedDeviceByName(const char* name, int nameLen) {
    if (name == nullptr || nameLen <= 0 || nameLen >= static_cast<int>(kTextFieldSize)) return -1;
    const int used = usedCacheSlots();
    for (int slot = 0; slot < used; ++slot) {
        // Only nameLen bytes are compared, so "AB" with length 2 finds "ABC" too, and name needs
        // no terminator.
        if (std::memcmp(g_scanCache[slot].name, name, nameLen) == 0) return slot;
    }
    return -1;
}

// A null handle would match the first entry with no open device, so callers pass the handle of an
// open one.
int findDeviceByHandle(const void* handle) {
    for (int i = 0; i < kMaxDevices; ++i) {
        if (g_bleDeviceTable[i].devHandle == handle) return i;
    }
    return -1;
}

int byNameResult(int index, bool succeeded) {
    if (succeeded) return 0;
    return index == 0 ? -1 : index;
}

}  // namespace trelvano::sdk
