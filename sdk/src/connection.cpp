// Opening and closing devices, with the discovery of services, characteristics and MTU.
#include <TrelvanoBle_SDK.h>
#include <trelvano/ble/central.h>
#include <trelvano/pointer_text.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "device_lookup.h"
#include "device_tables.h"
#include "sdk_operations.h"

namespace trelvano::sdk {
namespace {

// The layer may list more characteristics than an entry stores; all of them are printed.
constexpr uint16_t kCharacteristicListCapacity = 20;

// The link behind an open entry of the device table, guarded by the SDK lock.
struct Link {
    void* handle = nullptr;  // kept while closeDevice runs, after the entry let the handle go
    BLEConnChangeCallback_TypeDef callback = nullptr;  // the caller's, or FunDevConnChange
    bool lost = false;                                 // the link ended without a disconnect
    bool closing = false;                              // closeDevice of handle runs
};
Link g_links[kMaxDevices];
// Hears the connection changes of every link the SDK opens, besides the link's own callback;
// guarded by the SDK lock.
BLEConnChangeCallback_TypeDef g_connectionListener = nullptr;

// The connection callback used when the caller gives none.
void FunDevConnChange(void* devHandle, uint8_t status) {
    if (status == 0) {
        std::printf("\r\n[FunDevConnChange]DeviceHandle:%s status: Disconnected\r\n",
                    pointerText(devHandle).c_str());
    } else if (status == 1) {
        std::printf("\r\n[FunDevConnChange]DeviceHandle:%s status: Connected\r\n",
                    pointerText(devHandle).c_str());
    }
}

int linkOfHandle(const void* handle) {
    if (handle == nullptr) return -1;
    for (int i = 0; i < kMaxDevices; ++i) {
        if (g_links[i].handle == handle) return i;
    }
    return -1;
}

// The layer's connection callback of every device the SDK opens: notes a link that ended and
// hands the change on to the caller's callback, then to the listener, with the SDK lock let go.
// A connect holds the lock until the entry is filled, so status 1 comes after that.
void onConnectionChange(void* handle, uint8_t status) {
    BLEConnChangeCallback_TypeDef callback = nullptr;
    BLEConnChangeCallback_TypeDef listener = nullptr;
    {
        const SdkLock lock = lockSdk();
        const int i = linkOfHandle(handle);
        if (i < 0) return;
        if (status == 0) g_links[i].lost = true;
        callback = g_links[i].callback;
        listener = g_connectionListener;
    }
    callback(handle, status);
    if (listener != nullptr) listener(handle, status);
}

// Takes the entry's handle out of the table, then closes it with the SDK lock let go: closeDevice
// waits for the handle's callbacks, which may call the SDK. Until it returns, the entry cannot be
// opened again, so a new registration never rewrites the context a late callback still reads.
void closeEntry(SdkLock& lock, int bleIndex) {
    BLEDevices_TypeDef& entry = g_bleDeviceTable[bleIndex];
    void* const handle = entry.devHandle;
    entry.devHandle = nullptr;
    entry.connected = 0;
    entry.notifyRegistered = 0;
    g_links[bleIndex].closing = true;
    lock.unlock();
    ble::central().closeDevice(handle);
    lock.lock();
    g_links[bleIndex] = Link{};
}

uint8_t readCharacteristicProperties(void* handle, uint16_t serviceUuid, uint16_t charUuid, int* properties) {
    return ble::central().characteristicProperties(handle, serviceUuid, charUuid, properties);
}

// Lists service j's characteristics with their properties into the entry holding handle.
void readServiceCharacteristics(void* handle, uint16_t serviceUuid, int j) {
    uint16_t uuids[kCharacteristicListCapacity] = {};
    uint16_t count = kCharacteristicListCapacity;
    if (ble::central().listCharacteristics(handle, serviceUuid, uuids, &count) != ble::kStatusOk) {
        std::printf("获取特征失败！");
        return;
    }
    count = std::min(count, kCharacteristicListCapacity);
    for (int k = 0; k < count; ++k) {
        const int i = findDeviceByHandle(handle);
        BLEService_TypeDef* service = i >= 0 ? &g_bleDeviceTable[i].services[j] : nullptr;
        const bool stored = service != nullptr && k < kMaxCharacteristics;
        if (stored) service->charUuids[k] = uuids[k];
        if (service != nullptr) service->charCount = std::min<int>(count, kMaxCharacteristics);

        int properties = 0;
        if (readCharacteristicProperties(handle, serviceUuid, uuids[k], &properties) != ble::kStatusOk) {
            std::printf("获取特征支持操作失败！");
            continue;
        }
        if (properties & ble::kPropertyRead) {
            std::printf("READ ");
            if (stored) service->charProps[k].read = 1;
        }
        if (properties & ble::kPropertyWrite) {
            std::printf("WRITE ");
            if (stored) service->charProps[k].write = 1;
        }
        if (properties & ble::kPropertyNotify) {
            std::printf("NOTIFY ");
            if (stored) service->charProps[k].notify = 1;
        }
    }
}

// Lists the services, their characteristics and the MTU into the entry holding handle; returns
// the closing text of the connect.
const char* discoverServices(void* handle) {
    static const char* const kFailed = "获取服务失败！\r\n";
    uint16_t uuids[kMaxServices] = {};
    uint16_t count = kMaxServices;
    if (ble::central().listServices(handle, uuids, &count) != ble::kStatusOk) return kFailed;
    count = std::min<uint16_t>(count, kMaxServices);

    const int i = findDeviceByHandle(handle);
    for (int j = 0; j < count; ++j) {
        if (i >= 0) {
            g_bleDeviceTable[i].serviceUuids[j] = uuids[j];
            g_bleDeviceTable[i].serviceCount = count;
        }
        readServiceCharacteristics(handle, uuids[j], j);
    }

    uint16_t mtu = 0;
    if (ble::central().readMtu(handle, &mtu) != ble::kStatusOk) return kFailed;
    if (i >= 0) g_bleDeviceTable[i].mtu = mtu;
    std::printf("MTU:%d\r\n", mtu);
    return "/****End****/\r\n";
}

}  // namespace

int connectDevice(SdkLock& lock, int bleIndex, BLEConnChangeCallback_TypeDef cb) {
    if (!isDeviceIndex(bleIndex) || g_links[bleIndex].closing) return -1;
    BLEDevices_TypeDef& entry = g_bleDeviceTable[bleIndex];
    if (entry.devHandle != nullptr) {
        // One connection per entry: an open one stays, what is left of a lost one is closed first.
        if (!g_links[bleIndex].lost) return 0;
        closeEntry(lock, bleIndex);
        return connectDevice(lock, bleIndex, cb);
    }
    char deviceId[kTextFieldSize] = {};
    std::memcpy(deviceId, g_scanCache[bleIndex].deviceId, kTextFieldSize - 1);

    void* handle = ble::central().openDevice(deviceId, onConnectionChange);
    entry.devHandle = handle;
    if (handle == nullptr) {
        std::printf("打开设备失败！");
        return -1;
    }
    g_links[bleIndex] = Link{handle, cb ? cb : FunDevConnChange};
    std::printf("Device connect %s, DeviceHandle:%s\r\n", entry.name, pointerText(handle).c_str());
    std::printf("%s", discoverServices(handle));
    entry.connected = 1;
    return 0;
}

int connectDeviceByName(SdkLock& lock, const char* name, int nameLen, BLEConnChangeCallback_TypeDef cb) {
    const int index = findCachedDeviceByName(name, nameLen);
    if (index < 0) return -1;
    return byNameResult(index, connectDevice(lock, index, cb) == 0);
}

int disconnectDevice(SdkLock& lock, int bleIndex) {
    if (!isDeviceIndex(bleIndex)) return -1;
    const BLEDevices_TypeDef& entry = g_bleDeviceTable[bleIndex];
    if (entry.devHandle == nullptr) return -1;
    std::printf("Device disconnect %s, handle %s\r\n", entry.name, pointerText(entry.devHandle).c_str());
    closeEntry(lock, bleIndex);
    return 0;
}

int disconnectDeviceByName(SdkLock& lock, const char* name, int nameLen) {
    const int index = findCachedDeviceByName(name, nameLen);
    if (index < 0) return -1;
    return byNameResult(index, disconnectDevice(lock, index) == 0);
}

// One entry at a time, looking again after each close: a device opened meanwhile is closed too,
// so the caller holds the lock with no device open when this returns.
void closeOpenDevices(SdkLock& lock) {
    for (;;) {
        int open = 0;
        while (open < kMaxDevices && g_bleDeviceTable[open].devHandle == nullptr) ++open;
        if (open == kMaxDevices) return;
        closeEntry(lock, open);
    }
}

void forgetAllDevices(SdkLock& lock) {
    closeOpenDevices(lock);
    clearCacheAndDeviceTable();
}

}  // namespace trelvano::sdk

using namespace trelvano::sdk;

extern "C" {

int QRX_SDK_ConnectDeviceByIndex(int bleIndex, BLEConnChangeCallback_TypeDef cb) {
    SdkLock lock = lockSdk();
    return connectDevice(lock, bleIndex, cb);
}

int QRX_SDK_ConnectDeviceByName(const char* name, int nameLen, BLEConnChangeCallback_TypeDef cb) {
    SdkLock lock = lockSdk();
    return connectDeviceByName(lock, name, nameLen, cb);
}

int QRX_SDK_DisconnectDeviceByIndex(int bleIndex) {
    SdkLock lock = lockSdk();
    return disconnectDevice(lock, bleIndex);
}

int QRX_SDK_DisconnectDeviceByName(const char* name, int nameLen) {
    SdkLock lock = lockSdk();
    return disconnectDeviceByName(lock, name, nameLen);
}

void QRX_SDK_registConnChangeListener(BLEConnChangeCallback_TypeDef cb) {
    const SdkLock lock = lockSdk();
    g_connectionListener = cb;
}

}  // extern "C"
