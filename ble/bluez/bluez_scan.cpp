// Scanning through BlueZ's discovery: an LE discovery session for the scan time; a device counts
// as seen when BlueZ reports it advertising during the session (a new RSSI or advertising data).
//
// Without a proximity filter BlueZ reports a device's RSSI only when it moved by 8 dBm or more, and
// it forgets RSSIs only when its last discovery client stops: while another program discovers, a
// device that stays put would say nothing. A filter with an RSSI threshold turns that off, so the
// session sets the lowest threshold there is. Where BlueZ takes no such filter, a device whose RSSI
// is already valid when the session joins another program's discovery counts as seen: BlueZ heard
// it in that discovery.
#include "bluez/bluez_central.h"

#include "record_fields.h"

#include <cstring>

namespace trelvano::ble::bluez {
namespace {

using namespace std::chrono_literals;

constexpr auto kDiscoveryCallTimeout = 5s;
// How long an open looks for a device BlueZ has forgotten; sensors advertise several times a second.
constexpr auto kFindDeviceTime = 5s;
// The lowest RSSI threshold BlueZ takes: no device is left out by it.
constexpr int16_t kLowestRssi = -127;

}  // namespace

// A discovery session on one adapter: LE only, started on construction, stopped by finish().
class BluezCentral::DiscoverySession {
public:
    DiscoverySession(BluezCentral& central, const std::string& adapter) : central_(central) {
        heard_.adapter = adapter;
        {
            std::lock_guard<std::mutex> lock(central_.mutex_);
            central_.discovery_ = &heard_;
        }
        if (adapter.empty() || !central_.usable()) return;
        const bool proximity = setFilter({{"Transport", std::string("le")}, {"RSSI", kLowestRssi}});
        if (!proximity) setFilter({{"Transport", std::string("le")}});
        std::vector<std::string> heardAlready;
        {
            std::lock_guard<std::mutex> lock(central_.mutex_);
            const AdapterObject* state = central_.tree_.adapter(adapter);
            if (!proximity && state != nullptr && state->discovering) {
                for (const std::string& path : central_.tree_.devicesOf(adapter)) {
                    if (central_.tree_.deviceAt(path)->rssi) heardAlready.push_back(path);
                }
            }
        }
        started_ = central_.loop_->call(kBluezService, adapter, kAdapterInterface, "StartDiscovery", {}, {},
                                        kDiscoveryCallTimeout);
        failed_ = !started_;
        if (!started_) return;
        std::lock_guard<std::mutex> lock(central_.mutex_);
        for (const std::string& path : heardAlready) central_.noteSightingLocked(path);
    }
    ~DiscoverySession() { finish(); }
    DiscoverySession(const DiscoverySession&) = delete;
    DiscoverySession& operator=(const DiscoverySession&) = delete;

    bool failed() const { return failed_; }

    // Stops the session; what it heard.
    Discovery finish() {
        if (started_) {
            central_.loop_->call(kBluezService, heard_.adapter, kAdapterInterface, "StopDiscovery", {}, {},
                                 kDiscoveryCallTimeout);
            started_ = false;
        }
        std::lock_guard<std::mutex> lock(central_.mutex_);
        if (central_.discovery_ == &heard_) central_.discovery_ = nullptr;
        return std::move(heard_);
    }

private:
    bool setFilter(const std::map<std::string, sdbus::Variant>& filter) {
        return central_.loop_->call(
            kBluezService, heard_.adapter, kAdapterInterface, "SetDiscoveryFilter",
            [&filter](sdbus::MethodCall& call) { call << filter; }, {}, kDiscoveryCallTimeout);
    }

    BluezCentral& central_;
    Discovery heard_;
    bool started_ = false;
    bool failed_ = true;
};

void BluezCentral::enumerateDevices(int scanMs, const char* nameFilter, ScanRecord* out, int* count) {
    if (count == nullptr) return;
    const int capacity = out == nullptr ? 0 : std::max(*count, 0);
    *count = 0;
    if (scanMs <= 0) return;
    const std::string filter = nameFilter == nullptr ? "" : nameFilter;

    std::lock_guard<std::mutex> one(discoveryMutex_);
    DiscoverySession session(*this, defaultAdapter());
    waitDiscovery(std::chrono::milliseconds(scanMs), [] { return false; });
    const Discovery heard = session.finish();
    if (session.failed()) return;

    int filled = 0;
    for (const std::string& path : heard.order) {
        if (filled == capacity) break;
        const ScanRecord& record = heard.records.at(path);
        if (std::string(record.name).find(filter) == std::string::npos) continue;
        out[filled++] = record;
    }
    *count = filled;
}

void BluezCentral::noteSightingLocked(const std::string& devicePath) {
    const DeviceObject* device = tree_.deviceAt(devicePath);
    if (device == nullptr || device->adapter != discovery_->adapter) return;
    const AdapterObject* adapter = tree_.adapter(device->adapter);
    if (adapter == nullptr) return;
    auto [entry, isNew] = discovery_->records.try_emplace(devicePath);
    if (isNew) discovery_->order.push_back(devicePath);
    ScanRecord& record = entry->second;
    std::memset(&record, 0, sizeof record);
    copyField(record.name, tree_.nameOf(*device));
    copyField(record.deviceId, adapter->name + "-" + device->address);
    record.rssi = device->rssi.value_or(0);
}

// BlueZ may send a name in a change of its own, after the device was first heard without one (a
// scan response that was lost): the device's record takes it.
void BluezCentral::noteRenameLocked(const std::string& devicePath) {
    const auto entry = discovery_->records.find(devicePath);
    const DeviceObject* device = tree_.deviceAt(devicePath);
    if (entry == discovery_->records.end() || device == nullptr) return;
    std::memset(entry->second.name, 0, sizeof entry->second.name);
    copyField(entry->second.name, tree_.nameOf(*device));
}

std::string BluezCentral::findByDiscovery(const std::string& adapterPath, const std::string& address) {
    std::lock_guard<std::mutex> one(discoveryMutex_);
    DiscoverySession session(*this, adapterPath);
    if (session.failed()) return "";
    waitDiscovery(kFindDeviceTime, [&] { return !tree_.device(adapterPath, address).empty(); });
    session.finish();
    std::lock_guard<std::mutex> lock(mutex_);
    return tree_.device(adapterPath, address);
}

// doneLocked is called with mutex_ held.
void BluezCentral::waitDiscovery(std::chrono::milliseconds limit, const std::function<bool()>& doneLocked) {
    DiscoveryWait wait;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wait = discoveryWait_;
    }
    if (wait) {
        wait(limit, [&] {
            std::lock_guard<std::mutex> lock(mutex_);
            return doneLocked();
        });
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return lost_ || shuttingDown_ || doneLocked(); });
}

}  // namespace trelvano::ble::bluez
