// Finding a device and its services in the SDK's device table.
#pragma once

#include <TrelvanoBle_SDK.h>

#include <cstdint>
#include <cstring>

// The row of the valid entry with this advertised name, or -1.
inline int deviceRow(const char* name) {
    const BLEDevices_TypeDef* devices = QRX_SDK_getBleDevs();
    for (int row = 0; row < QRX_SDK_MAX_DEVICES; ++row) {
        if (devices[row].valid == 1 && std::strcmp(devices[row].name, name) == 0) return row;
    }
    return -1;
}

// The position of the service in the row's service list, or -1.
inline int serviceIndex(int row, std::uint16_t uuid) {
    const BLEDevices_TypeDef& entry = QRX_SDK_getBleDevs()[row];
    for (int s = 0; s < entry.serviceCount; ++s) {
        if (entry.serviceUuids[s] == uuid) return s;
    }
    return -1;
}
