// The SDK's fixed tables, which live as long as the process, and the small helpers every part of
// the SDK uses to walk them. The SDK lock (sdk_lock.h) guards them; the BLE layer's threads read
// a notification context only inside that device's notification callbacks.
#pragma once

#include <TrelvanoBle_SDK.h>

#include <cstddef>
#include <cstdint>

namespace trelvano::sdk {

constexpr int kMaxDevices = QRX_SDK_MAX_DEVICES;
constexpr int kMaxServices = QRX_SDK_MAX_SERVICES;
constexpr int kMaxCharacteristics = QRX_SDK_MAX_CHARACTERISTICS;
constexpr size_t kTextFieldSize = QRX_SDK_TEXT_FIELD_SIZE;
// The device table keeps the first 128 bytes of a cached name or device id.
constexpr size_t kTableTextBytes = 128;

// The records returned by the latest scan; empty outside a scan.
extern BLEScanDevice_TypeDef g_scanBuffer[kMaxDevices];
// Every device seen since start-up or the last reset, in order of first sighting from slot 0.
extern BLEScanDevice_TypeDef g_scanCache[kMaxDevices];
// Entry i describes cache slot i.
extern BLEDevices_TypeDef g_bleDeviceTable[kMaxDevices];
// One notification context per device index; only indexes 0 to 127 are used.
extern BLENotifyContext_TypeDef g_notifyContextTable[QRX_SDK_NOTIFY_CONTEXT_COUNT];
// Controller version code 1 to 12, 0 until a controller query recognises the controller.
extern int32_t hostControllerBleVersion;

// Length of a text field's text, never looking past the field.
size_t fieldLength(const char (&field)[kTextFieldSize]);

// A cache slot is used when its name or its device id is not empty.
bool isCacheSlotUsed(const BLEScanDevice_TypeDef& slot);
// Number of used cache slots; they always form one run from slot 0.
int usedCacheSlots();

// The device's Bluetooth address: the text after the first '-' of its id, the whole id when it
// holds no '-'.
const char* addressOfDeviceId(const char* deviceId);

bool isDeviceIndex(int bleIndex);
bool isServiceIndex(int uuidIdx);
bool isCharacteristicIndex(int featureIdx);

// Zeroes the cache and the device table.
void clearCacheAndDeviceTable();

}  // namespace trelvano::sdk
