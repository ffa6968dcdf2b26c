/*
 * Defines the SDK's shared tables and the helpers that measure, walk, range-check and clear them.
 * The count of used slots is recomputed from the cache on each call instead of being stored, so
 * filling or zeroing slots is enough to change it.
 */
#include "device_tables.h"

#include <cstring>

namespace trelvano::sdk {

BLEScanDevice_TypeDef g_scanBuffer[kMaxDevices];
BLEScanDevice_TypeDef g_scanCache[kMaxDevices];
BLEDevices_TypeDef g_bleDeviceTable[kMaxDevices];
BLENotifyContext_TypeDef g_notifyContextTable[QRX_SDK_NOTIFY_CONTEXT_COUNT];
int32_t hostControllerBleVersion = 0;

size_t fieldLength(const char (&field)[kTextFieldSize]) { return strnlen(field, kTextFieldSize); }

bool isCacheSlotUsed(const BLEScanDevice_TypeDef& slot) { return slot.name[0] != 0 || slot.deviceId[0] != 0; }

int usedCacheSlots() {
    int used = 0;
    while (used < kMaxDevices && isCacheSlotUsed(g_scanCache[used])) ++used;
    return used;
}

const char* addressOfDeviceId(const char* deviceId) {
    // An id of "x1-y2" gives "y2"; the result points into deviceId and lives only as long as it.
    const char* dash = std::strchr(deviceId, '-');
    return dash ? dash + 1 : deviceId;
}

bool isDeviceIndex(int bleIndex) { return bleIndex >= 0 && bleIndex < kMaxDevices; }
bool isServiceIndex(int uuidIdx) { return uuidIdx >= 0 && uuidIdx < kMaxServices; }
bool isCharacteristicIndex(int featureIdx) { return featureIdx >= 0 && featureIdx < kMaxCharacteristics; }

// This drops device handles without closing them, so forgetAllDevices closes the open devices
// first. The notification contexts keep their contents.
void clearCacheAndDeviceTable() {
    std::memset(g_scanCache, 0, sizeof g_scanCache);
    std::memset(g_bleDeviceTable, 0, sizeof g_bleDeviceTable);
}

}  // namespace trelvano::sdk
