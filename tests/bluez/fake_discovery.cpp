// The fake BlueZ's discovery, as src/adapter.c and src/device.c run it: one session per client and
// adapter, filters per client, the RSSI threshold, and RSSIs forgotten when the last client stops.
#include "fake_bluez_impl.h"

#include "bluez/object_tree.h"

#include <trelvano/ble/sim.h>

#include <cstdlib>

namespace trelvano::ble::test {
namespace {

using bluez::kAdapterInterface;
using bluez::kDeviceInterface;

// Without a proximity filter BlueZ reports a new RSSI only when it moved by this much.
constexpr int kRssiThreshold = 8;
// Both RSSI bounds, and the path loss bound below, are themselves allowed: setDiscoveryFilter
// refuses only values beyond them.
constexpr int16_t kLowestRssi = -127;
constexpr int16_t kHighestRssi = 20;
constexpr uint16_t kHighestPathloss = 137;

sdbus::Error invalidArguments() {
    return sdbus::Error("org.bluez.Error.InvalidArguments", "Invalid arguments in method call");
}

// Covers the value types that setDiscoveryFilter tests for, plus bool. A value of another type,
// such as a list of UUIDs, is kept as "?", so its entry still shows up in the recorded filter.
std::string textOf(const sdbus::Variant& value) {
    if (value.containsValueOfType<std::string>()) return value.get<std::string>();
    if (value.containsValueOfType<int16_t>()) return std::to_string(value.get<int16_t>());
    if (value.containsValueOfType<uint16_t>()) return std::to_string(value.get<uint16_t>());
    if (value.containsValueOfType<bool>()) return value.get<bool>() ? "true" : "false";
    return "?";
}

}  // namespace

// The handlers keep a plain pointer to the adapter, so it must stay at its address as long as its
// D-Bus object lives. The adapter owns that object as its last member, which is destroyed before
// the state the handlers use. An sdbus::Error thrown in a handler goes back to the caller as the
// error reply.
void FakeBluez::Impl::registerAdapterMethods(FakeAdapter& adapter) {
    FakeAdapter* state = &adapter;
    sdbus::IObject& object = *adapter.object;
    object.registerMethod("StartDiscovery").onInterface(kAdapterInterface).implementedAs([this, state] {
        // Counted before the work, so that calls answered with an error count too.
        counted();
        startDiscovery(*state, caller(*state->object));
    });
    object.registerMethod("StopDiscovery").onInterface(kAdapterInterface).implementedAs([this, state] {
        counted();
        stopDiscovery(*state, caller(*state->object));
    });
    object.registerMethod("SetDiscoveryFilter")
        .onInterface(kAdapterInterface)
        .implementedAs([this, state](const std::map<std::string, sdbus::Variant>& filter) {
            counted();
            setDiscoveryFilter(*state, caller(*state->object), filter);
        });
}

// The order of the checks decides which error a client gets: with the adapter off it is NotReady,
// even for a client that already discovers.
void FakeBluez::Impl::startDiscovery(FakeAdapter& adapter, const std::string& client) {
    if (!adapterPowered(adapter)) throw sdbus::Error("org.bluez.Error.NotReady", "Resource Not Ready");
    // Every client can only start one discovery; other clients join the running one.
    if (adapter.discovering.count(client))
        throw sdbus::Error("org.bluez.Error.InProgress", "Operation already in progress");
    // The kernel's LE discovery on a controller without LE.
    if (!sim::simulatedCentral().isLowEnergySupported())
        throw sdbus::Error("org.bluez.Error.Failed", "Not Supported");
    adapter.discovering.insert(client);
    // The property changes only on the step from no client to one; a second client joins without a
    // signal.
    if (adapter.discovering.size() == 1) emitChanged(*adapter.object, kAdapterInterface, {"Discovering"});
}

void FakeBluez::Impl::stopDiscovery(FakeAdapter& adapter, const std::string& client) {
    if (!adapterPowered(adapter)) throw sdbus::Error("org.bluez.Error.NotReady", "Resource Not Ready");
    if (!adapter.discovering.count(client))
        throw sdbus::Error("org.bluez.Error.Failed", "No discovery started");
    endDiscoveryOf(adapter, client);
}

// The client's filter ends with its session, so a later StartDiscovery without a new filter runs
// under the plain RSSI threshold. Callers make sure that the client has a session, as
// stopDiscovery does: once the set is empty the change is announced, whoever emptied it.
void FakeBluez::Impl::endDiscoveryOf(FakeAdapter& adapter, const std::string& client) {
    adapter.discovering.erase(client);
    adapter.filters.erase(client);
    if (!adapter.discovering.empty()) return;
    emitChanged(*adapter.object, kAdapterInterface, {"Discovering"});
    // Only once the last client stops: the RSSIs of that discovery stand for nothing.
    for (auto& [id, device] : devices_) {
        if (device->adapterName != adapter.name || !device->heard) continue;
        // Makes reportDevice send the first RSSI of the next discovery, however close it is to the
        // old one.
        device->heard = false;
        device->rssi = 0;
        // RSSI goes into the list of invalidated properties, with no changed values, so clients
        // learn that it is gone and do not take the 0 for a reading.
        auto signal = device->object->createSignal(bluez::kPropertiesInterface, "PropertiesChanged");
        signal << std::string(kDeviceInterface) << std::map<std::string, sdbus::Variant>{}
               << std::vector<std::string>{"RSSI"};
        device->object->emitSignal(signal);
    }
}

// All entries are checked before anything is stored, so a refused call leaves the earlier filter
// in force. An empty map removes the client's filter.
void FakeBluez::Impl::setDiscoveryFilter(FakeAdapter& adapter, const std::string& client,
                                         const std::map<std::string, sdbus::Variant>& entries) {
    if (!adapterPowered(adapter)) throw sdbus::Error("org.bluez.Error.NotReady", "Resource Not Ready");
    if (refuseFilter) throw sdbus::Error("org.bluez.Error.NotSupported", "Operation is not supported");
    bool rssi = false, pathloss = false;
    for (const auto& [key, value] : entries) {
        if (key == "RSSI") {
            if (!value.containsValueOfType<int16_t>()) throw invalidArguments();
            const int16_t threshold = value.get<int16_t>();
            if (threshold < kLowestRssi || threshold > kHighestRssi) throw invalidArguments();
            rssi = true;
        } else if (key == "Pathloss") {
            if (!value.containsValueOfType<uint16_t>() || value.get<uint16_t>() > kHighestPathloss)
                throw invalidArguments();
            pathloss = true;
        } else if (key == "Transport") {
            const std::string transport =
                value.containsValueOfType<std::string>() ? value.get<std::string>() : "";
            if (transport != "le" && transport != "bredr" && transport != "auto") throw invalidArguments();
        } else if (key != "UUIDs" && key != "DuplicateData" && key != "Discoverable" && key != "Pattern") {
            // UUIDs, DuplicateData, Discoverable and Pattern are accepted whatever their values;
            // any other unknown key ends here.
            throw invalidArguments();
        }
    }
    if (rssi && pathloss) throw invalidArguments();
    // This record is shared by all clients and adapters and holds the last accepted call only.
    // What reportHeard goes by is the flag per client below.
    filter.clear();
    for (const auto& [key, value] : entries) filter[key] = textOf(value);
    if (entries.empty()) {
        adapter.filters.erase(client);
    } else {
        // A filter with only Transport stores false, so the RSSI threshold still applies to that
        // client.
        adapter.filters[client] = rssi || pathloss;
    }
}

void FakeBluez::Impl::reportHeard(const std::vector<ScanRecord>& records) {
    for (const ScanRecord& record : records) {
        const std::string id = record.deviceId;
        const std::string adapterName = adapterOf(id);
        const auto adapter = adapters_.find(adapterName);
        if (adapter == adapters_.end() || adapter->second->discovering.empty()) continue;
        // Delta 0 for the RSSI as soon as one discovering client asked for a proximity filter.
        bool proximity = false;
        for (const std::string& client : adapter->second->discovering) {
            const auto entry = adapter->second->filters.find(client);
            // Only clients that discover count: a proximity filter set without a running session
            // changes nothing.
            proximity = proximity || (entry != adapter->second->filters.end() && entry->second);
        }
        // A name that comes later comes in a change of its own, right after the report.
        const bool later = namesLater.count(id) > 0 && record.name[0] != '\0';
        // The report works on a copy without the name, while the record keeps it for the change
        // that follows.
        ScanRecord heard = record;
        if (later) heard.name[0] = '\0';
        const auto found = devices_.find(id);
        if (found == devices_.end()) {
            forgotten.erase(id);
            addDevice(id, fullName(heard), static_cast<int16_t>(heard.rssi), true);
        } else {
            reportDevice(*found->second, heard, proximity);
        }
        if (!later) continue;
        // Used up only by a record that carries a name; a nameless one leaves the request waiting.
        namesLater.erase(id);
        // Looked up again, because found is still the end iterator when the device was added just
        // now.
        FakeDevice& device = *devices_.at(id);
        device.name = fullName(record);
        emitChanged(*device.object, kDeviceInterface, {"Name", "Alias"});
    }
}

void FakeBluez::Impl::reportDevice(FakeDevice& device, const ScanRecord& record, bool proximity) {
    const auto rssi = static_cast<int16_t>(record.rssi);
    std::vector<std::string> changed;
    // The comparison is with the last reported RSSI, not the last heard one, so slow drift adds
    // up. After a report of -60, a -67 (moved by 7) is dropped and not stored; a -68 after it
    // (moved by 8) is sent.
    if (!device.heard || proximity || std::abs(rssi - device.rssi) >= kRssiThreshold) {
        device.rssi = rssi;
        device.heard = true;
        changed.push_back("RSSI");
    }
    const std::string name = fullName(record);
    // A record without a name never clears a name already known.
    if (!name.empty() && device.name != name) {
        device.name = name;
        changed.insert(changed.end(), {"Name", "Alias"});
    }
    if (!changed.empty()) emitChanged(*device.object, kDeviceInterface, changed);
}

// The full name counts only if it begins with the name in the record. With "Sensor 12" set, a
// heard "Sensor" gives "Sensor 12", but "Lamp" stays "Lamp". An empty name stays empty, which
// keeps a name held back by reportHeard from slipping out early.
std::string FakeBluez::Impl::fullName(const ScanRecord& record) const {
    const std::string name = record.name;
    const auto full = fullNames.find(record.deviceId);
    if (name.empty() || full == fullNames.end() || full->second.compare(0, name.size(), name) != 0)
        return name;
    return full->second;
}

}  // namespace trelvano::ble::test
