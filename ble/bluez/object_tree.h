// What the BlueZ central knows of BlueZ's objects: adapters, devices, GATT services and
// characteristics, kept from the object manager's answer and its signals. Object paths order
// services and characteristics as the device does (BlueZ names them by attribute handle).
#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trelvano::ble::bluez {

inline constexpr const char* kBluezService = "org.bluez";
inline constexpr const char* kAdapterInterface = "org.bluez.Adapter1";
inline constexpr const char* kDeviceInterface = "org.bluez.Device1";
inline constexpr const char* kGattServiceInterface = "org.bluez.GattService1";
inline constexpr const char* kGattCharacteristicInterface = "org.bluez.GattCharacteristic1";
inline constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
inline constexpr const char* kObjectManagerInterface = "org.freedesktop.DBus.ObjectManager";

using PropertyMap = std::map<std::string, sdbus::Variant>;
using InterfaceMap = std::map<std::string, PropertyMap>;
using ManagedObjects = std::map<sdbus::ObjectPath, InterfaceMap>;

// The 16-bit UUID of a 128-bit UUID text: its bits 96 to 111 (the xxxx of "0000xxxx-..."); 0 when
// the text is no UUID.
uint16_t shortUuid(const std::string& uuid);
// Property bits of the layer from BlueZ's characteristic flags.
int propertiesFromFlags(const std::vector<std::string>& flags);

struct AdapterObject {
    std::string name;  // "hci0": the last part of the path
    std::string address;
    bool powered = false;
    bool discovering = false;  // some client of BlueZ discovers on it
    bool central = true;       // can be an LE central (a BlueZ without Roles does not say)
};

struct DeviceObject {
    std::string adapter;  // adapter path
    std::string address;
    std::string name;                // empty when BlueZ knows none
    std::string alias;               // BlueZ's stand-in for a device without a name is its address with '-'
    std::vector<std::string> uuids;  // lower case; once resolved, the device's primary services
    std::optional<int16_t> rssi;
    bool connected = false;
    bool servicesResolved = false;
    uint64_t drops = 0;  // times the link went down
};

struct ServiceObject {
    std::string device;  // device path
    uint16_t uuid = 0;
    std::string uuidText;  // lower case
};

struct CharacteristicObject {
    std::string service;  // service path
    uint16_t uuid = 0;
    std::vector<std::string> flags;
    std::optional<uint16_t> mtu;  // BlueZ 5.62 and newer
};

// What one change means to the central beyond the tree itself.
struct TreeChange {
    std::string advertised;      // the path of a device heard advertising (RSSI or advertising data)
    std::string renamed;         // the path of a device whose Name or Alias changed
    std::string characteristic;  // the path of a characteristic whose Value changed
    std::vector<uint8_t> value;  // that new value: a notification or indication
};

class ObjectTree {
public:
    TreeChange add(const std::string& path, const InterfaceMap& interfaces);
    TreeChange remove(const std::string& path, const std::vector<std::string>& interfaces);
    TreeChange change(const std::string& path, const std::string& interface, const PropertyMap& changed,
                      const std::vector<std::string>& invalidated);
    void clear();

    // The adapter named preferred when given (empty when there is none of that name); else the
    // first powered adapter that can be central, in the order of their numbers (hci2 before
    // hci10), else the first adapter; empty when there is none.
    std::string defaultAdapter(const std::string& preferred) const;
    const AdapterObject* adapter(const std::string& path) const;
    std::string adapterNamed(const std::string& name) const;
    // The device of adapter at address (compared without case); empty when unknown.
    std::string device(const std::string& adapterPath, const std::string& address) const;
    const DeviceObject* deviceAt(const std::string& path) const;
    // The name a scan reports: Name, else an Alias of the user's own, else empty.
    std::string nameOf(const DeviceObject& device) const;
    // Whether every service in the device's UUIDs has its object, but those that BlueZ keeps for
    // its own profiles and never exports (before 5.80): GAP, Device Information, Battery, HID.
    bool hasEveryListedService(const std::string& devicePath) const;
    // The device's services as the device holds them: the ones with objects and the ones its UUIDs
    // list without (see the definition for their order).
    std::vector<uint16_t> serviceTable(const std::string& devicePath) const;
    std::vector<std::string> devicesOf(const std::string& adapterPath) const;
    // Services of a device and characteristics of a service, in the device's order.
    std::vector<std::string> servicesOf(const std::string& devicePath) const;
    std::vector<std::string> characteristicsOf(const std::string& servicePath) const;
    const ServiceObject* serviceAt(const std::string& path) const;
    const CharacteristicObject* characteristicAt(const std::string& path) const;
    // The first service of the device with that UUID; empty when none.
    std::string service(const std::string& devicePath, uint16_t uuid) const;
    // The first characteristic with charUuid in the device's first service with serviceUuid.
    std::string characteristic(const std::string& devicePath, uint16_t serviceUuid, uint16_t charUuid) const;

private:
    void applyAdapter(AdapterObject& adapter, const PropertyMap& properties);
    void applyDevice(const std::string& path, DeviceObject& device, const PropertyMap& properties,
                     TreeChange& change);
    void removeBelow(const std::string& path);

    std::map<std::string, AdapterObject> adapters_;
    std::map<std::string, DeviceObject> devices_;
    std::map<std::string, ServiceObject> services_;
    std::map<std::string, CharacteristicObject> characteristics_;
};

}  // namespace trelvano::ble::bluez
