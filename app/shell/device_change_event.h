// The connection changes that the SDK reports for the devices it opens, handed from the BLE
// layer's threads to the main window: the SDK's listener keeps each change and sets
// g_deviceChangeEvent, on which the device-monitor thread waits.
#pragma once

#include <cstdint>
#include <vector>

#include "support/notify_event.h"

struct DeviceChange {
    void* handle = nullptr;  // the device handle whose link changed
    uint8_t status = 0;      // 0 the link ended, 1 a connect finished
};

// Set after every kept change. Never destroyed, like the kept changes: the SDK reports the ends
// of its links while the process exits too.
extern NotifyEvent& g_deviceChangeEvent;

// The SDK's connection listener (BLEConnChangeCallback_TypeDef): keeps the change, then sets
// g_deviceChangeEvent. Runs on the BLE layer's threads.
void onDeviceConnectionChange(void* devHandle, uint8_t status);

// The changes kept since the last call, oldest first.
std::vector<DeviceChange> takeDeviceChanges();
