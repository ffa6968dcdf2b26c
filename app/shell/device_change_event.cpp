/*
 * Passes link changes between threads through a list under a mutex; the event only says that there
 * is something to fetch.
 */
#include "shell/device_change_event.h"

#include <mutex>

namespace {

struct KeptChanges {
    std::mutex mutex;
    std::vector<DeviceChange> changes;
};

KeptChanges& keptChanges() {
    static auto* const kept = new KeptChanges;
    return *kept;
}

}  // namespace

NotifyEvent& g_deviceChangeEvent = *new NotifyEvent;

void onDeviceConnectionChange(void* devHandle, uint8_t status) {
    KeptChanges& kept = keptChanges();
    {
        const std::lock_guard<std::mutex> lock(kept.mutex);
        kept.changes.push_back({devHandle, status});
    }
    // Set after the change is stored, so a woken reader finds it in the list.
    g_deviceChangeEvent.set();
}

std::vector<DeviceChange> takeDeviceChanges() {
    KeptChanges& kept = keptChanges();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    // Moved out while the lock is still held; the move empties the kept list, so no change is
    // handed out twice.
    return std::move(kept.changes);
}
