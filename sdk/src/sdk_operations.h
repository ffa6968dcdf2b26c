// The SDK's operations, run with the SDK lock held. The exports take the lock and call one of
// them; the command language runs a whole command under one lock. Operations that take the lock
// by non-const reference let it go while they wait for the layer, and hold it again when they
// return.
#pragma once

#include <TrelvanoBle_SDK.h>

#include "sdk_lock.h"

namespace trelvano::sdk {

// The longest scan a caller may ask for; a longer one would block its thread for hours.
constexpr int kMaxScanMs = 60000;

int scanDevices(SdkLock& lock, int scanMs);
// Closes every open device, then zeroes the cache and the device table.
void forgetAllDevices(SdkLock& lock);
// Closes every open device without a word; the table keeps its entries.
void closeOpenDevices(SdkLock& lock);

int connectDevice(SdkLock& lock, int bleIndex, BLEConnChangeCallback_TypeDef cb);
int connectDeviceByName(SdkLock& lock, const char* name, int nameLen, BLEConnChangeCallback_TypeDef cb);
int disconnectDevice(SdkLock& lock, int bleIndex);
int disconnectDeviceByName(SdkLock& lock, const char* name, int nameLen);

uint8_t registerNotify(const SdkLock& lock, int bleIndex, int uuidIdx, int featureIdx,
                       BLENotifyCallback_TypeDef cb);
int registerNotifyByName(const SdkLock& lock, const char* name, int nameLen, BLENotifyCallback_TypeDef cb);
int writeCharacteristic(const SdkLock& lock, int bleIndex, int uuidIdx, int featureIdx, const uint8_t* data,
                        int length);
int writeCharacteristicByName(const SdkLock& lock, const char* name, int nameLen, const uint8_t* data,
                              int length);

}  // namespace trelvano::sdk
