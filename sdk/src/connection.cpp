// Opening and closing devices, with the discovery of services, characteristics and MTU.
#include <TrelvanoBle_SDK.h>
#include <trelvano/ble/central.h>
#include <trelvano/pointer_text.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "device_lookup.h"
#include "device_tables.h"

namespace trelvano::sdk {
namespace {

// The layer may list more characteristics than an entry stores; all of them are printed.
constexpr uint16_t kCharacteristicListCapacity = 20;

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
}  // namespace trelvano::sdk

using namespace trelvano::sdk;

extern "C" {

int QRX_SDK_ConnectDeviceByIndex(int bleIndex, BLEConnChangeCallback_TypeDef cb) {
    if (!isDeviceIndex(bleIndex)) return -1;
    char deviceId[kTextFieldSize] = {};
    std::memcpy(deviceId, g_scanCache[bleIndex].deviceId, kTextFieldSize - 1);

    BLEDevices_TypeDef& entry = g_bleDeviceTable[bleIndex];
    void* handle = trelvano::ble::central().openDevice(deviceId, cb ? cb : FunDevConnChange);
    entry.devHandle = handle;
    if (handle == nullptr) {
        std::printf("打开设备失败！");
        return -1;
    }
    std::printf("Device connect %s, DeviceHandle:%s\r\n", entry.name, trelvano::pointerText(handle).c_str());
    std::printf("%s", discoverServices(handle));
    entry.connected = 1;
    return 0;
}

int QRX_SDK_ConnectDeviceByName(const char* name, int nameLen, BLEConnChangeCallback_TypeDef cb) {
    const int index = findCachedDeviceByName(name, nameLen);
    if (index < 0) return -1;
    return byNameResult(index, QRX_SDK_ConnectDeviceByIndex(index, cb) == 0);
}

int QRX_SDK_DisconnectDeviceByIndex(int bleIndex) {
    if (!isDeviceIndex(bleIndex)) return -1;
    BLEDevices_TypeDef& entry = g_bleDeviceTable[bleIndex];
    void* handle = entry.devHandle;
    if (handle == nullptr) return -1;
    std::printf("Device disconnect %s, handle %s\r\n", entry.name, trelvano::pointerText(handle).c_str());
    trelvano::ble::central().closeDevice(handle);
    entry.devHandle = nullptr;
    entry.connected = 0;
    entry.notifyRegistered = 0;
    return 0;
}

int QRX_SDK_DisconnectDeviceByName(const char* name, int nameLen) {
    const int index = findCachedDeviceByName(name, nameLen);
    if (index < 0) return -1;
    return byNameResult(index, QRX_SDK_DisconnectDeviceByIndex(index) == 0);
}

}  // extern "C"
