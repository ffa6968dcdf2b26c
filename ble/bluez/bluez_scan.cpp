// Scanning through BlueZ's discovery: an LE discovery session for the scan time; a device counts
// as seen when BlueZ reports it advertising during the session (a new RSSI or advertising data).
#include "bluez/bluez_central.h"

#include "record_fields.h"

#include <cstring>

namespace trelvano::ble::bluez {
namespace {

using namespace std::chrono_literals;

constexpr auto kDiscoveryCallTimeout = 5s;
// How long an open looks for a device BlueZ has forgotten; sensors advertise several times a second.
constexpr auto kFindDeviceTime = 5s;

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
        started_ = central_.loop_->call(
                       kBluezService, adapter, kAdapterInterface, "SetDiscoveryFilter",
                       [](sdbus::MethodCall& call) {
                           call << std::map<std::string, sdbus::Variant>{{"Transport", std::string("le")}};
                       },
                       {}, kDiscoveryCallTimeout) &&
                   central_.loop_->call(kBluezService, adapter, kAdapterInterface, "StartDiscovery", {}, {},
                                        kDiscoveryCallTimeout);
        failed_ = !started_;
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
    copyField(record.name, device->name);
    copyField(record.deviceId, adapter->name + "-" + device->address);
    record.rssi = device->rssi.value_or(0);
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
