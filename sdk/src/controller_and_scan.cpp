// Start-up checks, the controller query, scanning and the cached device list.
#include <TrelvanoBle_SDK.h>
#include <trelvano/ble/central.h>
#include <trelvano/utf8_prefix.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "command_server.h"
#include "device_tables.h"
#include "sdk_operations.h"

namespace trelvano::sdk {
namespace {

static_assert(sizeof(ble::ScanRecord) == sizeof(BLEScanDevice_TypeDef), "scan records share one layout");
static_assert(offsetof(ble::ScanRecord, deviceId) == offsetof(BLEScanDevice_TypeDef, deviceId),
              "scan records share one layout");
static_assert(offsetof(ble::ScanRecord, rssi) == offsetof(BLEScanDevice_TypeDef, rssi),
              "scan records share one layout");

constexpr int kSdkVersion = 0x01010500;

const char* const kControllerVersionTexts[] = {
    "控制器版本为1.0", "控制器版本为1.1", "控制器版本为1.2", "控制器版本为2.0",
    "控制器版本为2.1", "控制器版本为3.0", "控制器版本为4.0", "控制器版本为4.1",
    "控制器版本为4.2", "控制器版本为5.0", "控制器版本为5.1", "控制器版本为5.2",
};
constexpr int kKnownControllerCodes = sizeof kControllerVersionTexts / sizeof kControllerVersionTexts[0];

// Prints the controller's version and records it when it is one we know; returns the code.
uint8_t queryHostControllerVersion() {
    const uint8_t code = ble::central().controllerVersion();
    if (code < kKnownControllerCodes) {
        std::printf("%s", kControllerVersionTexts[code]);
        hostControllerBleVersion = code + 1;
    }
    std::printf("\r\n");
    return code;
}

bool sameText(const char (&a)[kTextFieldSize], const char (&b)[kTextFieldSize]) {
    const size_t length = fieldLength(a);
    return length == fieldLength(b) && std::memcmp(a, b, length) == 0;
}

// A record is new when no used cache slot has its name or its device id. A record without name
// and id cannot be told from a free slot, so it is never cached.
bool isNewDevice(const BLEScanDevice_TypeDef& record, int usedSlots) {
    if (!isCacheSlotUsed(record)) return false;
    for (int slot = 0; slot < usedSlots; ++slot) {
        if (sameText(g_scanCache[slot].name, record.name) ||
            sameText(g_scanCache[slot].deviceId, record.deviceId)) {
            return false;
        }
    }
    return true;
}

// Scans into g_scanBuffer; returns the number of records. The scan itself runs with the SDK lock
// let go: it blocks for its scan time, and on the simulated central's virtual clock it waits for
// the layer's thread, whose callbacks may call the SDK.
int scanIntoBuffer(SdkLock& lock, int scanMs) {
    std::vector<ble::ScanRecord> records(kMaxDevices);
    int count = kMaxDevices;
    lock.unlock();
    ble::central().enumerateDevices(scanMs, "", records.data(), &count);
    lock.lock();
    if (count < 0) count = 0;
    if (count > kMaxDevices) count = kMaxDevices;
    std::memset(g_scanBuffer, 0, sizeof g_scanBuffer);
    std::memcpy(g_scanBuffer, records.data(), sizeof(BLEScanDevice_TypeDef) * count);
    for (int i = 0; i < count; ++i) {
        g_scanBuffer[i].name[kTextFieldSize - 1] = 0;
        g_scanBuffer[i].deviceId[kTextFieldSize - 1] = 0;
    }
    return count;
}

// Appends the new records in scan order from the first free slot (slot 0 when the cache is
// full); records that do not fit before the end of the cache are left out of this scan.
void appendNewDevices(int count, const bool* isNew, int usedSlots) {
    int slot = usedSlots < kMaxDevices ? usedSlots : 0;
    for (int i = 0; i < count && slot < kMaxDevices; ++i) {
        if (isNew[i]) g_scanCache[slot++] = g_scanBuffer[i];
    }
}

// A cached device first seen without a name (its scan response lost, or BlueZ learning the name
// later) takes the name a later scan gives its device id, unless another cached device has it.
void nameUnnamedDevices(int count, int usedSlots) {
    for (int i = 0; i < count; ++i) {
        const BLEScanDevice_TypeDef& record = g_scanBuffer[i];
        if (fieldLength(record.name) == 0) continue;
        BLEScanDevice_TypeDef* unnamed = nullptr;
        bool nameTaken = false;
        for (int slot = 0; slot < usedSlots; ++slot) {
            BLEScanDevice_TypeDef& cached = g_scanCache[slot];
            if (sameText(cached.name, record.name)) nameTaken = true;
            if (fieldLength(cached.name) == 0 && sameText(cached.deviceId, record.deviceId))
                unnamed = &cached;
        }
        if (unnamed && !nameTaken) std::memcpy(unnamed->name, record.name, sizeof unnamed->name);
    }
}

void printCache() {
    std::printf("----------------------------This time all ble: \n");
    const int used = usedCacheSlots();
    for (int slot = 0; slot < used; ++slot) {
        const BLEScanDevice_TypeDef& device = g_scanCache[slot];
        std::printf("%d:%s  ", slot, device.name);
        std::printf("%s  ", addressOfDeviceId(device.deviceId));
        std::printf("%d dB  ", device.rssi);
        std::printf("%s\r\n", device.deviceId);
    }
    std::printf("\n\n");
}

// The first 128 bytes of a cached text, cut where a character begins; the rest of those bytes 0.
void copyTableText(char (&entry)[kTextFieldSize], const char (&cached)[kTextFieldSize]) {
    const size_t length = utf8Prefix(cached, fieldLength(cached), kTableTextBytes);
    std::memset(entry, 0, kTableTextBytes);
    std::memcpy(entry, cached, length);
}

// Copies the cached devices into the device table; connection fields stay as they are.
void syncDeviceTable() {
    const int used = usedCacheSlots();
    for (int i = 0; i < used; ++i) {
        BLEDevices_TypeDef& entry = g_bleDeviceTable[i];
        copyTableText(entry.name, g_scanCache[i].name);
        copyTableText(entry.deviceId, g_scanCache[i].deviceId);
        entry.rssi = g_scanCache[i].rssi;
        entry.valid = 1;
    }
}

// The controller, LE and radio checks of QRX_SDK_Init: 0 when they pass, else -1.
int checkController() {
    if (queryHostControllerVersion() < ble::kControllerVersion5_0) {
        std::printf("[错误]需要蓝牙控制器版本为5.0");
        return -1;
    }
    if (!ble::central().isLowEnergySupported()) {
        std::printf("控制器不支持低功耗蓝牙!\r\n");
        return -1;
    }
    if (!ble::central().isRadioOn()) {
        std::printf("请打开系统蓝牙以确保正常使用！\r\n");
        return -1;
    }
    return 0;
}

}  // namespace

int scanDevices(SdkLock& lock, int scanMs) {
    if (scanMs <= 0 || scanMs > kMaxScanMs) return -1;
    if (!ble::central().isRadioOn()) {
        std::printf("请先打开系统蓝牙！\r\n");
        return -1;
    }
    const int count = scanIntoBuffer(lock, scanMs);
    const int usedSlots = usedCacheSlots();

    bool isNew[kMaxDevices] = {};
    std::printf("----------------------------This time scanned ble: \n");
    for (int i = 0; i < count; ++i) {
        const BLEScanDevice_TypeDef& record = g_scanBuffer[i];
        std::printf("%d:%s  ", i, record.name);
        std::printf("%s  ", addressOfDeviceId(record.deviceId));
        std::printf("%ddB  ", record.rssi);
        std::printf("%s\r\n", record.deviceId);
        isNew[i] = isNewDevice(record, usedSlots);
    }
    std::printf("-----Scan %d ", count);
    for (int i = 0; i < count; ++i) std::printf(" %s ", isNew[i] ? "New" : "-");
    std::printf("\n\n");

    nameUnnamedDevices(count, usedSlots);
    appendNewDevices(count, isNew, usedSlots);
    std::memset(g_scanBuffer, 0, sizeof g_scanBuffer);
    std::printf("\n\n");
    printCache();
    syncDeviceTable();
    return 0;
}

}  // namespace trelvano::sdk

using namespace trelvano::sdk;

extern "C" {

// The receive thread starts last, so that no command runs before the tables are cleared.
int QRX_SDK_Init(void) {
    setUpCommandServer();
    SdkLock lock = lockSdk();
    const int result = checkController();
    if (result == 0) forgetAllDevices(lock);
    lock.unlock();
    startCommandServer();
    return result;
}

int QRX_SDK_getVersion(void) { return kSdkVersion; }

int QRX_SDK_getHostControllerBleVersion(void) {
    const SdkLock lock = lockSdk();
    queryHostControllerVersion();
    return hostControllerBleVersion;
}

int QRX_SDK_ScanDevice(int scanMs) {
    SdkLock lock = lockSdk();
    return scanDevices(lock, scanMs);
}

// Taking the lock orders this call after every operation that let it go before, so a caller that
// reads the table after a command's reply sees what the command wrote.
BLEDevices_TypeDef* QRX_SDK_getBleDevs(void) {
    const SdkLock lock = lockSdk();
    return g_bleDeviceTable;
}

int QRX_SDK_resetCachedDevice(void) {
    SdkLock lock = lockSdk();
    forgetAllDevices(lock);
    return 0;
}

}  // extern "C"
