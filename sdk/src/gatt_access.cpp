// Characteristic writes, reads and notification registration.
#include <TrelvanoBle_SDK.h>
#include <trelvano/ble/central.h>
#include <trelvano/pointer_text.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "device_lookup.h"
#include "device_tables.h"
#include "sdk_operations.h"

namespace trelvano::sdk {
namespace {

constexpr uint8_t kStatusRefused = 0xFF;
// The largest value one read hands out, and so the room a caller's buffer needs.
constexpr uint32_t kReadCapacity = 512;

// The callback each device registered; the layer calls deliverNotification, which hands the
// notification on with the callback's own type.
std::atomic<BLENotifyCallback_TypeDef> g_notifyCallbacks[kMaxDevices];

// Both counters are atomic because the default callback updates them without taking the SDK lock.
std::atomic<unsigned> g_defaultNotifyCount{0};
std::atomic<int> g_jsonPayloadCount{0};

// Runs without the SDK lock, so a callback may call the SDK. The context's offset in
// g_notifyContextTable is the device index: a pointer to element 3 picks g_notifyCallbacks[3].
// This holds only for contexts taken from that table.
void deliverNotification(void* context, const uint8_t* data, uint32_t length) {
    auto* deviceContext = static_cast<BLENotifyContext_TypeDef*>(context);
    const BLENotifyCallback_TypeDef callback = g_notifyCallbacks[deviceContext - g_notifyContextTable].load();
    callback(deviceContext, data, length);
}

// The notification callback used when the caller gives none: prints every notification, and a
// payload that looks like a JSON object once more as text.
void FunNotifyReadDefault(BLENotifyContext_TypeDef* context, const uint8_t* data, uint32_t length) {
    ++g_defaultNotifyCount;
    if (length == 0) {
        std::printf("error:\r\n");
        return;
    }
    // The length test guards data[1]. A payload of {"a":1} passes, while {} and an object with a
    // space after the brace do not and appear only as hex. The payload has no terminator, so the
    // precision bounds the text; the printed number starts at 0.
    if (length >= 2 && data[0] == '{' && data[1] == '"' && data[length - 1] == '}') {
        std::printf("1: %s %d %.*s\r\n", pointerText(context->devHandle).c_str(), g_jsonPayloadCount++,
                    static_cast<int>(length), reinterpret_cast<const char*>(data));
    }
    std::printf("MSG:");
    for (uint32_t i = 0; i < length; ++i) std::printf("%02x ", data[i]);
    std::printf("\r\n");
}

// Checks the three positions against the table's fixed dimensions, not against what discovery
// found on the device.
bool isCharacteristicAddress(int bleIndex, int uuidIdx, int featureIdx) {
    return isDeviceIndex(bleIndex) && isServiceIndex(uuidIdx) && isCharacteristicIndex(featureIdx);
}

uint16_t serviceUuidOf(const BLEDevices_TypeDef& entry, int uuidIdx) { return entry.serviceUuids[uuidIdx]; }

uint16_t charUuidOf(const BLEDevices_TypeDef& entry, int uuidIdx, int featureIdx) {
    return entry.services[uuidIdx].charUuids[featureIdx];
}

// A registration that stands keeps its callback, context and subscription. The central answers
// a subscribe of a subscription it holds at once; one it no longer holds (the device's services
// were exported anew and subscribing there failed) is started again, so the entry never counts a
// subscription that is gone.
uint8_t renewNotify(BLEDevices_TypeDef& entry, int bleIndex) {
    BLENotifyContext_TypeDef& context = g_notifyContextTable[bleIndex];
    const uint8_t status = ble::central().subscribe(context.devHandle, context.serviceUuid, context.charUuid,
                                                    deliverNotification, &context);
    if (status == ble::kStatusOk) return 0;
    entry.notifyRegistered = 0;
    std::printf("打开订阅失败！");
    return status;
}

}  // namespace

uint8_t registerNotify(const SdkLock&, int bleIndex, int uuidIdx, int featureIdx,
                       BLENotifyCallback_TypeDef cb) {
    if (!isCharacteristicAddress(bleIndex, uuidIdx, featureIdx)) return kStatusRefused;
    BLEDevices_TypeDef& entry = g_bleDeviceTable[bleIndex];
    if (entry.notifyRegistered == 1) return renewNotify(entry, bleIndex);

    BLENotifyContext_TypeDef& context = g_notifyContextTable[bleIndex];
    context.devHandle = entry.devHandle;
    std::memcpy(context.name, entry.name, kTextFieldSize);
    context.serviceUuid = serviceUuidOf(entry, uuidIdx);
    context.charUuid = charUuidOf(entry, uuidIdx, featureIdx);
    g_notifyCallbacks[bleIndex] = cb ? cb : FunNotifyReadDefault;

    const uint8_t status = ble::central().subscribe(context.devHandle, context.serviceUuid, context.charUuid,
                                                    deliverNotification, &context);
    if (status != ble::kStatusOk) {
        std::printf("打开订阅失败！");
        return status;
    }
    entry.notifyRegistered = 1;
    std::printf("QRX_SDK_registBleNotify bleIndex: %d bleHandle: 0x%s cbAddr: 0x%s\r\n", bleIndex,
                pointerText(context.devHandle).c_str(),
                pointerText(reinterpret_cast<const void*>(cb)).c_str());
    return 0;
}

int registerNotifyByName(const SdkLock& lock, const char* name, int nameLen, BLENotifyCallback_TypeDef cb) {
    const int index = findCachedDeviceByName(name, nameLen);
    if (index < 0) return -1;
    // The layer's status is reduced to success or failure here: a refused subscription on index 3
    // returns 3, whatever the status was.
    return byNameResult(index,
                        registerNotify(lock, index, kSensorServiceIndex, kSensorNotifyCharIndex, cb) == 0);
}

// Returns 0 on success, -1 for refused arguments and otherwise the layer's status. A null data is
// refused even with length 0, while a length of 0 with valid data goes through to the layer.
int writeCharacteristic(const SdkLock&, int bleIndex, int uuidIdx, int featureIdx, const uint8_t* data,
                        int length) {
    if (!isCharacteristicAddress(bleIndex, uuidIdx, featureIdx) || data == nullptr || length < 0) return -1;
    std::printf("WriteBuff:\r\n");
    for (int i = 0; i < length; ++i) std::printf("%02x ", data[i]);
    std::printf("\r\n");

    const BLEDevices_TypeDef& entry = g_bleDeviceTable[bleIndex];
    // A write without response is not acknowledged by the device, so kStatusOk does not show that
    // the device acted on the data.
    const uint8_t status = ble::central().writeCharacteristic(
        entry.devHandle, serviceUuidOf(entry, uuidIdx), charUuidOf(entry, uuidIdx, featureIdx),
        ble::kWriteWithoutResponse, data, static_cast<uint32_t>(length));
    if (status == ble::kStatusOk) return 0;
    std::printf("写入特征值失败！");
    return status;
}

int writeCharacteristicByName(const SdkLock& lock, const char* name, int nameLen, const uint8_t* data,
                              int length) {
    const int index = findCachedDeviceByName(name, nameLen);
    if (index < 0) return -1;
    // Unlike registerNotifyByName, this passes the write's result through, so a positive value is
    // the layer's status and not a device index.
    return writeCharacteristic(lock, index, kSensorServiceIndex, kSensorCommandCharIndex, data, length);
}

}  // namespace trelvano::sdk

using namespace trelvano::sdk;

extern "C" {

uint8_t QRX_SDK_registBleNotify(int bleIndex, int uuidIdx, int featureIdx, BLENotifyCallback_TypeDef cb) {
    const SdkLock lock = lockSdk();
    return registerNotify(lock, bleIndex, uuidIdx, featureIdx, cb);
}

uint8_t QRX_SDK_registBleNotify_WithPointer(int bleIndex, int uuidIdx, int featureIdx,
                                            BLENotifyCallback_TypeDef cb, void* userPointer) {
    const SdkLock lock = lockSdk();
    if (!isCharacteristicAddress(bleIndex, uuidIdx, featureIdx)) return kStatusRefused;
    if (g_bleDeviceTable[bleIndex].notifyRegistered != 1)
        g_notifyContextTable[bleIndex].userPointer = userPointer;
    return registerNotify(lock, bleIndex, uuidIdx, featureIdx, cb);
}

int QRX_SDK_registBleNotifyByName(const char* name, int nameLen, BLENotifyCallback_TypeDef cb) {
    const SdkLock lock = lockSdk();
    return registerNotifyByName(lock, name, nameLen, cb);
}

int QRX_SDK_getBleWriteResult(int bleIndex, int uuidIdx, int featureIdx, const uint8_t* data, int length) {
    const SdkLock lock = lockSdk();
    return writeCharacteristic(lock, bleIndex, uuidIdx, featureIdx, data, length);
}

int QRX_SDK_getBleWriteResultByName(const char* name, int nameLen, const uint8_t* data, int length) {
    const SdkLock lock = lockSdk();
    return writeCharacteristicByName(lock, name, nameLen, data, length);
}

// There is no result code: after refused arguments or a failed read, out and outLen are left
// untouched, so a caller can detect failure by presetting outLen to a negative value. No buffer
// size is taken, so out must have room for kReadCapacity bytes.
void QRX_SDK_getBleReadResult(int bleIndex, int uuidIdx, int featureIdx, uint8_t* out, int* outLen) {
    if (!isCharacteristicAddress(bleIndex, uuidIdx, featureIdx) || out == nullptr || outLen == nullptr)
        return;
    const SdkLock lock = lockSdk();
    const BLEDevices_TypeDef& entry = g_bleDeviceTable[bleIndex];
    uint8_t value[kReadCapacity] = {};
    // Passed in as the capacity of value and read back as the number of bytes.
    uint32_t length = kReadCapacity;
    if (trelvano::ble::central().readCharacteristic(entry.devHandle, serviceUuidOf(entry, uuidIdx),
                                                    charUuidOf(entry, uuidIdx, featureIdx), value,
                                                    &length) != trelvano::ble::kStatusOk) {
        std::printf("读取特征值失败！");
        return;
    }
    // Keeps the copy inside value should the reported length exceed the capacity. An empty value
    // sets outLen to 0 and leaves out as it was.
    if (length > kReadCapacity) length = kReadCapacity;
    if (length > 0) std::memcpy(out, value, length);
    *outLen = static_cast<int>(length);
}

}  // extern "C"
