/*
 * Mirrors BlueZ's D-Bus objects (adapters, devices, GATT services and characteristics) in four
 * maps keyed by object path, and answers lookups from them without going to the bus. add(),
 * remove() and change() take in what BlueZ announces; the apply helpers merge the properties and
 * note in a TreeChange what the caller may react to: a rename, a sighting or a new characteristic
 * value. Objects refer to each other by path text, so a service may arrive before its device. No
 * method here takes a lock: the scanning code holds BluezCentral's mutex_ while it reads the tree.
 */
#include "bluez/object_tree.h"

#include "bluez/address.h"

#include <trelvano/ble/central.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>

namespace trelvano::ble::bluez {
namespace {

// Gives nullopt both for a missing property and for one of another type; the type is checked first
// because sdbus's get() throws on a mismatch. Callers then leave their field as it was, so a
// partial update keeps the earlier values.
template <typename T>
std::optional<T> valueOf(const PropertyMap& properties, const char* name) {
    const auto found = properties.find(name);
    if (found == properties.end() || !found->second.containsValueOfType<T>()) return std::nullopt;
    return found->second.get<T>();
}

// The slash tells a child from a sibling whose name starts the same: with parent /org/bluez/hci1,
// /org/bluez/hci1/dev_X is below it but /org/bluez/hci10 is not. A path is not below itself.
bool isBelow(const std::string& path, const std::string& parent) {
    return path.size() > parent.size() && path.compare(0, parent.size(), parent) == 0 &&
           path[parent.size()] == '/';
}

// UUID texts are compared as plain strings, so they are stored in one case. The lambda takes
// unsigned char because std::tolower is undefined for negative values.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// hci2 before hci10: by the number after the name's letters.
bool adapterBefore(const std::string& a, const std::string& b) {
    // A name without digits counts as 0. Equal numbers fall back to comparing the text, which
    // keeps the order consistent, as std::sort requires.
    const auto number = [](const std::string& name) {
        const size_t digits = name.find_first_of("0123456789");
        return digits == std::string::npos ? 0UL : std::strtoul(name.c_str() + digits, nullptr, 10);
    };
    const unsigned long x = number(a), y = number(b);
    return x != y ? x < y : a < b;
}

// Properties that only change when the device is heard advertising.
const std::set<std::string> kAdvertisingProperties{"RSSI",    "ManufacturerData", "ServiceData",
                                                   "TxPower", "AdvertisingData",  "AdvertisingFlags"};

constexpr uint16_t kGenericAccess = 0x1800;
constexpr uint16_t kGenericAttribute = 0x1801;

// The services that BlueZ's own profiles claim, which it exports no object for before 5.80 (nor
// later unless main.conf says ExportClaimedServices).
bool keptByBlueZ(const std::string& uuid) {
    // Matched as exact text, so uuid must be the full lower-case form, as applyDevice() stores it.
    static const std::set<std::string> kKept{
        "00001800-0000-1000-8000-00805f9b34fb",  // GAP, profiles/gap
        "0000180a-0000-1000-8000-00805f9b34fb",  // Device Information, profiles/deviceinfo
        "0000180f-0000-1000-8000-00805f9b34fb",  // Battery, profiles/battery
        "00001812-0000-1000-8000-00805f9b34fb",  // HID, profiles/input
    };
    return kKept.count(uuid) > 0;
}

}  // namespace

// Takes the fifth to eighth characters, where a UUID on the Bluetooth base keeps its 16-bit
// number: "0000180f-0000-..." gives 0x180f. Other 128-bit UUIDs are cut the same way, so
// "6e400001-..." gives 0x0001; compare the full text where that matters. Text that is too short or
// not hexadecimal there gives 0, and the digit check keeps std::stoul from throwing.
uint16_t shortUuid(const std::string& uuid) {
    if (uuid.size() < 8) return 0;
    const std::string digits = uuid.substr(4, 4);
    if (!std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return 0;
    return static_cast<uint16_t>(std::stoul(digits, nullptr, 16));
}

// Folds BlueZ's finer flags into three bits, so "notify" and "indicate" both set kPropertyNotify:
// {"read", "indicate"} gives read and notify. Flags missing from the table add nothing.
int propertiesFromFlags(const std::vector<std::string>& flags) {
    static const std::map<std::string, int> kBits{
        {"read", kPropertyRead},
        {"encrypt-read", kPropertyRead},
        {"encrypt-authenticated-read", kPropertyRead},
        {"secure-read", kPropertyRead},
        {"write", kPropertyWrite},
        {"write-without-response", kPropertyWrite},
        {"reliable-write", kPropertyWrite},
        {"authenticated-signed-writes", kPropertyWrite},
        {"encrypt-write", kPropertyWrite},
        {"encrypt-authenticated-write", kPropertyWrite},
        {"secure-write", kPropertyWrite},
        {"notify", kPropertyNotify},
        {"indicate", kPropertyNotify},
    };
    int properties = 0;
    for (const std::string& flag : flags) {
        const auto bit = kBits.find(flag);
        if (bit != kBits.end()) properties |= bit->second;
    }
    return properties;
}

// Creates the object or merges into the one already at that path, since operator[] does both. Only
// device properties are reported in the result; a "Value" that comes with a new characteristic is
// not.
TreeChange ObjectTree::add(const std::string& path, const InterfaceMap& interfaces) {
    TreeChange change;
    for (const auto& [interface, properties] : interfaces) {
        if (interface == kAdapterInterface) {
            AdapterObject& adapter = adapters_[path];
            // The last part of the path: /org/bluez/hci0 gives hci0. adapterNamed() and the sort
            // in defaultAdapter() depend on this name.
            adapter.name = path.substr(path.rfind('/') + 1);
            applyAdapter(adapter, properties);
        } else if (interface == kDeviceInterface) {
            applyDevice(path, devices_[path], properties, change);
        } else if (interface == kGattServiceInterface) {
            ServiceObject& service = services_[path];
            if (auto device = valueOf<sdbus::ObjectPath>(properties, "Device")) service.device = *device;
            if (auto uuid = valueOf<std::string>(properties, "UUID")) {
                service.uuid = shortUuid(*uuid);
                service.uuidText = lowerCase(*uuid);
            }
        } else if (interface == kGattCharacteristicInterface) {
            CharacteristicObject& characteristic = characteristics_[path];
            if (auto service = valueOf<sdbus::ObjectPath>(properties, "Service"))
                characteristic.service = *service;
            if (auto uuid = valueOf<std::string>(properties, "UUID")) characteristic.uuid = shortUuid(*uuid);
            if (auto flags = valueOf<std::vector<std::string>>(properties, "Flags"))
                characteristic.flags = *flags;
            if (auto mtu = valueOf<uint16_t>(properties, "MTU")) characteristic.mtu = *mtu;
        }
    }
    return change;
}

// Removing an adapter or a device also drops what lies below it, so no entry outlives its parent
// when BlueZ's own removals for the children come later or not at all. The result is empty: a
// removal is not reported as a change.
TreeChange ObjectTree::remove(const std::string& path, const std::vector<std::string>& interfaces) {
    for (const std::string& interface : interfaces) {
        if (interface == kAdapterInterface) {
            adapters_.erase(path);
            removeBelow(path);
        } else if (interface == kDeviceInterface) {
            devices_.erase(path);
            removeBelow(path);
        } else if (interface == kGattServiceInterface) {
            // Only the service goes; its characteristics stay until their own removal or that of
            // their device or adapter.
            services_.erase(path);
        } else if (interface == kGattCharacteristicInterface) {
            characteristics_.erase(path);
        }
    }
    return {};
}

// Updates only objects already known, by find() and not operator[]: a late signal for a removed
// object must not bring it back half filled.
TreeChange ObjectTree::change(const std::string& path, const std::string& interface,
                              const PropertyMap& changed, const std::vector<std::string>& invalidated) {
    TreeChange change;
    if (interface == kAdapterInterface) {
        const auto adapter = adapters_.find(path);
        if (adapter != adapters_.end()) applyAdapter(adapter->second, changed);
    } else if (interface == kDeviceInterface) {
        const auto device = devices_.find(path);
        if (device == devices_.end()) return change;
        applyDevice(path, device->second, changed, change);
        // Invalidated properties come by name without a value. A cleared name makes nameOf() fall
        // back to the alias, and a reset RSSI is not reported as a sighting.
        for (const std::string& name : invalidated) {
            if (name == "RSSI") device->second.rssi.reset();
            if (name == "Name") device->second.name.clear();
            if (name == "Name" || name == "Alias") change.renamed = path;
        }
    } else if (interface == kGattCharacteristicInterface) {
        const auto characteristic = characteristics_.find(path);
        if (characteristic == characteristics_.end()) return change;
        if (auto mtu = valueOf<uint16_t>(changed, "MTU")) characteristic->second.mtu = *mtu;
        // The bytes are moved into the result and not kept in the tree, so the returned change is
        // the one place to get them.
        if (auto value = valueOf<std::vector<uint8_t>>(changed, "Value")) {
            change.characteristic = path;
            change.value = std::move(*value);
        }
    }
    return change;
}

void ObjectTree::applyAdapter(AdapterObject& adapter, const PropertyMap& properties) {
    if (auto address = valueOf<std::string>(properties, "Address")) adapter.address = *address;
    if (auto powered = valueOf<bool>(properties, "Powered")) adapter.powered = *powered;
    if (auto discovering = valueOf<bool>(properties, "Discovering")) adapter.discovering = *discovering;
    // The list replaces the earlier answer; without a "Roles" property the flag stays as it was.
    if (auto roles = valueOf<std::vector<std::string>>(properties, "Roles"))
        adapter.central = std::find(roles->begin(), roles->end(), "central") != roles->end();
}

void ObjectTree::applyDevice(const std::string& path, DeviceObject& device, const PropertyMap& properties,
                             TreeChange& change) {
    if (auto adapter = valueOf<sdbus::ObjectPath>(properties, "Adapter")) device.adapter = *adapter;
    if (auto address = valueOf<std::string>(properties, "Address")) device.address = *address;
    if (auto name = valueOf<std::string>(properties, "Name")) device.name = *name;
    if (auto alias = valueOf<std::string>(properties, "Alias")) device.alias = *alias;
    // Goes by the presence of the property, so a name sent again unchanged is reported too.
    if (properties.count("Name") || properties.count("Alias")) change.renamed = path;
    if (auto uuids = valueOf<std::vector<std::string>>(properties, "UUIDs")) {
        device.uuids.clear();
        for (const std::string& uuid : *uuids) device.uuids.push_back(lowerCase(uuid));
    }
    // BlueZ takes an RSSI of 0 for none.
    if (auto rssi = valueOf<int16_t>(properties, "RSSI")) device.rssi = *rssi == 0 ? std::nullopt : rssi;
    if (auto connected = valueOf<bool>(properties, "Connected")) {
        // Counts changes from connected to disconnected, not messages: true, false, false, true,
        // false adds 2. It must run before the new state is stored.
        if (device.connected && !*connected) ++device.drops;
        device.connected = *connected;
        // Resolved services belong to one connection. "ServicesResolved" is read after this, so a
        // value sent in the same update has the last word.
        if (!*connected) device.servicesResolved = false;
    }
    if (auto resolved = valueOf<bool>(properties, "ServicesResolved")) device.servicesResolved = *resolved;
    // Presence is enough here as well: an unchanged value, or an RSSI of 0 that was stored as
    // none, still marks the device as heard.
    for (const auto& [name, value] : properties) {
        if (kAdvertisingProperties.count(name)) change.advertised = path;
    }
}

void ObjectTree::removeBelow(const std::string& path) {
    const auto erase = [&path](auto& objects) {
        // The map is sorted, so paths that start with path lie together from lower_bound() on.
        // Siblings such as hci10 beside hci1 share that prefix and are stepped over, not taken as
        // the end. The entry at path itself stays; remove() erases it.
        for (auto it = objects.lower_bound(path);
             it != objects.end() && it->first.compare(0, path.size(), path) == 0;) {
            it = isBelow(it->first, path) ? objects.erase(it) : std::next(it);
        }
    };
    erase(devices_);
    erase(services_);
    erase(characteristics_);
}

void ObjectTree::clear() {
    adapters_.clear();
    devices_.clear();
    services_.clear();
    characteristics_.clear();
}

// A preferred name is binding: if no adapter has it, the result is empty and no other is tried.
// Otherwise the lowest-numbered adapter that is powered and has the central role wins: with hci0
// off and hci1 ready, hci1.
std::string ObjectTree::defaultAdapter(const std::string& preferred) const {
    if (!preferred.empty()) return adapterNamed(preferred);
    std::vector<std::string> paths;
    for (const auto& [path, adapter] : adapters_) paths.push_back(path);
    std::sort(paths.begin(), paths.end(), [this](const std::string& a, const std::string& b) {
        return adapterBefore(adapters_.at(a).name, adapters_.at(b).name);
    });
    for (const std::string& path : paths) {
        const AdapterObject& adapter = adapters_.at(path);
        if (adapter.powered && adapter.central) return path;
    }
    // With none ready, the first adapter is still returned, so a caller must not take a path as
    // proof that the adapter is powered.
    return paths.empty() ? "" : paths.front();
}

// The pointer leads into the map: it holds until that adapter is removed or the tree cleared, and
// must be used under the same lock as the lookup. deviceAt(), serviceAt() and characteristicAt()
// work alike.
const AdapterObject* ObjectTree::adapter(const std::string& path) const {
    const auto found = adapters_.find(path);
    return found == adapters_.end() ? nullptr : &found->second;
}

std::string ObjectTree::adapterNamed(const std::string& name) const {
    for (const auto& [path, adapter] : adapters_) {
        if (adapter.name == name) return path;
    }
    return "";
}

// The adapter must match too, as two adapters can each have an object for the same address.
// findByDiscovery() waits for this to become non-empty.
std::string ObjectTree::device(const std::string& adapterPath, const std::string& address) const {
    for (const auto& [path, device] : devices_) {
        if (device.adapter == adapterPath && sameAddress(device.address, address)) return path;
    }
    return "";
}

const DeviceObject* ObjectTree::deviceAt(const std::string& path) const {
    const auto found = devices_.find(path);
    return found == devices_.end() ? nullptr : &found->second;
}

// BlueZ fills the alias of a nameless device with its address written with dashes. Such an alias
// counts as no name: for AA:BB:CC:DD:EE:FF, the alias AA-BB-CC-DD-EE-FF gives "". An alias that
// differs is returned.
std::string ObjectTree::nameOf(const DeviceObject& device) const {
    if (!device.name.empty()) return device.name;
    std::string standIn = device.address;
    std::replace(standIn.begin(), standIn.end(), ':', '-');
    return sameAddress(device.alias, standIn) ? "" : device.alias;
}

// False for an unknown device, but true for a known one that lists no UUIDs, since there is
// nothing to miss.
bool ObjectTree::hasEveryListedService(const std::string& devicePath) const {
    const DeviceObject* device = deviceAt(devicePath);
    if (device == nullptr) return false;
    std::set<std::string> present;
    for (const std::string& path : servicesOf(devicePath)) present.insert(services_.at(path).uuidText);
    return std::all_of(device->uuids.begin(), device->uuids.end(),
                       [&](const std::string& uuid) { return present.count(uuid) > 0 || keptByBlueZ(uuid); });
}

// Services with objects are in handle order (their paths name their handles). Where the ones
// without an object lie BlueZ does not say (it keeps UUIDs sorted as text), so they take the places
// that GATT servers give them: GAP first (handle 1 on practically every device), then the GATT
// service 0x1801 when it leads the exported ones, then the other services BlueZ keeps (Device
// Information, Battery, HID, in that order, as the chip makers' stacks register them before the
// application's services), then the rest in handle order.
std::vector<uint16_t> ObjectTree::serviceTable(const std::string& devicePath) const {
    const std::vector<std::string> exported = servicesOf(devicePath);
    std::set<std::string> present;
    for (const std::string& path : exported) present.insert(services_.at(path).uuidText);
    std::vector<uint16_t> unexported;
    bool gapUnexported = false;
    if (const DeviceObject* device = deviceAt(devicePath)) {
        for (const std::string& uuid : device->uuids) {
            if (present.count(uuid)) continue;
            if (shortUuid(uuid) == kGenericAccess) {
                gapUnexported = true;
            } else {
                // Keeps the order of the device's list, with no sorting here. Text order puts 180a
                // before 180f before 1812, which is the order wanted.
                unexported.push_back(shortUuid(uuid));
            }
        }
    }
    // Example: the device lists 1800, 1801, 180a and fff0, and only 1801 and fff0 have objects.
    // The table becomes 1800, 1801, 180a, fff0.
    std::vector<uint16_t> table;
    if (gapUnexported) table.push_back(kGenericAccess);
    auto next = exported.begin();
    for (; next != exported.end(); ++next) {
        const uint16_t uuid = services_.at(*next).uuid;
        if (uuid != kGenericAccess && uuid != kGenericAttribute) break;
        table.push_back(uuid);
    }
    table.insert(table.end(), unexported.begin(), unexported.end());
    // Goes on from where the loop above stopped, so each exported service is entered once.
    for (; next != exported.end(); ++next) table.push_back(services_.at(*next).uuid);
    return table;
}

std::vector<std::string> ObjectTree::devicesOf(const std::string& adapterPath) const {
    std::vector<std::string> paths;
    for (const auto& [path, device] : devices_) {
        if (device.adapter == adapterPath) paths.push_back(path);
    }
    return paths;
}

// Matches on the service's "Device" property, not on its path. The map's path order carries over
// to the result, and serviceTable() relies on it for handle order.
std::vector<std::string> ObjectTree::servicesOf(const std::string& devicePath) const {
    std::vector<std::string> paths;
    for (const auto& [path, service] : services_) {
        if (service.device == devicePath) paths.push_back(path);
    }
    return paths;
}

std::vector<std::string> ObjectTree::characteristicsOf(const std::string& servicePath) const {
    std::vector<std::string> paths;
    for (const auto& [path, characteristic] : characteristics_) {
        if (characteristic.service == servicePath) paths.push_back(path);
    }
    return paths;
}

const ServiceObject* ObjectTree::serviceAt(const std::string& path) const {
    const auto found = services_.find(path);
    return found == services_.end() ? nullptr : &found->second;
}

const CharacteristicObject* ObjectTree::characteristicAt(const std::string& path) const {
    const auto found = characteristics_.find(path);
    return found == characteristics_.end() ? nullptr : &found->second;
}

std::string ObjectTree::service(const std::string& devicePath, uint16_t uuid) const {
    for (const std::string& path : servicesOf(devicePath)) {
        if (services_.at(path).uuid == uuid) return path;
    }
    return "";
}

// Searches one service only: the first in path order with serviceUuid, as service() picks it. An
// empty result means that either the service or the characteristic was not found.
std::string ObjectTree::characteristic(const std::string& devicePath, uint16_t serviceUuid,
                                       uint16_t charUuid) const {
    const std::string servicePath = service(devicePath, serviceUuid);
    if (servicePath.empty()) return "";
    for (const std::string& path : characteristicsOf(servicePath)) {
        if (characteristics_.at(path).uuid == charUuid) return path;
    }
    return "";
}

}  // namespace trelvano::ble::bluez
