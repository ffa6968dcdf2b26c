// Scanning: a scan blocks for its scan time and reports every device that advertised during it.
#include "record_fields.h"
#include "sim/advertising.h"
#include "sim/sim_world.h"

#include <algorithm>
#include <cstring>

namespace trelvano::ble::sim {

// On entry count is the room in out, on return the number of records; it is zeroed early, so a
// failed scan reports none.
void SimWorld::enumerateDevices(int scanMs, const char* nameFilter, ScanRecord* out, int* count) {
    if (count == nullptr) return;
    const int capacity = out == nullptr ? 0 : std::max(*count, 0);
    *count = 0;
    const std::string filter = nameFilter == nullptr ? "" : nameFilter;

    ScanWindow scan;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Logged before the checks, so refused scans appear in scans() too.
        scans_.push_back(scanMs);
        if (scanMs <= 0 || !radioOn_ || !lowEnergySupported_) return;
        scan.start = loop_.now();
        // The list holds the address of a local, so it must be taken out again before this
        // function returns. While the scan blocks without the mutex, other calls add sightings to
        // it or mark it failed.
        activeScans_.push_back(&scan);
    }
    loop_.blockFor(std::chrono::milliseconds(scanMs));

    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Sighting> seen = sightingsLocked(scan, loop_.now());
    activeScans_.erase(std::find(activeScans_.begin(), activeScans_.end(), &scan));
    if (scan.failed || scanFails_ || !radioOn_ || !lowEnergySupported_) return;

    int filled = 0;
    for (const Sighting& sighting : seen) {
        if (filled == capacity) break;
        // A match anywhere in the name counts, and devices filtered out use up no room.
        if (sighting.name.find(filter) == std::string::npos) continue;
        ScanRecord& record = out[filled++];
        std::memset(&record, 0, sizeof record);
        copyField(record.name, sighting.name);
        copyField(record.deviceId, sighting.deviceId);
        record.rssi = sighting.rssi;
    }
    *count = filled;
}

std::vector<SimWorld::Sighting> SimWorld::sightingsLocked(ScanWindow& scan, Micros end) {
    for (const auto& [id, device] : devices_) {
        // Devices that stopped advertising or left during the scan were already observed at that
        // moment.
        if (device->advertising) observeLocked(scan, *device, end);
    }
    std::vector<Sighting> seen;
    for (auto& [id, sighting] : scan.sightings) seen.push_back(std::move(sighting));
    // In the order the scan first heard them; devices heard at once in the order they joined.
    std::sort(seen.begin(), seen.end(), [](const Sighting& a, const Sighting& b) {
        return a.firstSeen != b.firstSeen ? a.firstSeen < b.firstSeen : a.order < b.order;
    });
    return seen;
}

void SimWorld::observeLocked(const DeviceState& device) {
    const Micros now = loop_.now();
    for (ScanWindow* scan : activeScans_) observeLocked(*scan, device, now);
}

void SimWorld::observeLocked(ScanWindow& scan, const DeviceState& device, Micros until) {
    // After a rename 300 ms into a scan, observedFrom is that moment, so only an advertising event
    // from then on can bring in the new name.
    const auto event = firstAdvertisingEvent(device.advertisingOrigin, device.profile.advertisingInterval,
                                             std::max(scan.start, device.observedFrom), until);
    if (!event) return;
    auto [entry, isNew] = scan.sightings.try_emplace(device.id);
    Sighting& sighting = entry->second;
    // The first sighting fixes the place in the order; later ones refresh only name and signal
    // strength.
    if (isNew) {
        sighting.firstSeen = *event;
        sighting.order = device.order;
        sighting.deviceId = device.id;
    }
    sighting.name = device.profile.name;
    sighting.rssi = device.profile.rssi;
}

}  // namespace trelvano::ble::sim
