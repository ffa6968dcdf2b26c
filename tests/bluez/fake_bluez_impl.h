// The inside of the fake BlueZ: its objects and their state, all used on its bus thread only.
#pragma once

#include "fake_bluez.h"

#include "bluez/bus_loop.h"

#include <trelvano/ble/central.h>

#include <sdbus-c++/sdbus-c++.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace trelvano::ble::test {

struct FakeAdapter {
    std::string name;  // "hci0"
    std::string path;
    std::string address;
    bool powered = true;
    // Clients by unique bus name: their discovery filters (true: it has an RSSI or Pathloss) and
    // those that discover.
    std::map<std::string, bool> filters;
    std::set<std::string> discovering;
    std::unique_ptr<sdbus::IObject> object;
};

struct FakeCharacteristic {
    std::string path;
    uint16_t service = 0;
    uint16_t uuid = 0;
    int properties = 0;
    std::vector<uint8_t> value;
    uint16_t mtu = 23;
    std::vector<std::string> flags;  // BlueZ's Flags
    uintptr_t token = 0;             // the context the simulated central calls back with
    std::set<std::string> sessions;  // clients with a notification session
    bool subscribed = false;         // with the simulated central, on the current link
    std::unique_ptr<sdbus::IObject> object;
};

struct FakeService {
    std::string path;
    uint16_t uuid = 0;
    std::unique_ptr<sdbus::IObject> object;
};

struct FakeDevice {
    std::string id;  // "hci0-<address>"
    std::string address;
    std::string path;
    std::string adapterName;
    std::string name;  // as last heard; empty while unknown
    int16_t rssi = 0;
    bool heard = false;           // RSSI stands for a discovery that is still running
    DeviceHandle link = nullptr;  // the simulated central's connection
    bool servicesResolved = false;
    std::vector<std::string> uuids;  // of the services, once resolved
    int failConnects = 0;
    bool holdConnects = false;
    std::vector<sdbus::Result<>> heldConnects;
    std::unique_ptr<sdbus::IObject> object;
    // Kept after a disconnect, as BlueZ keeps its GATT cache; gone with the device.
    std::vector<std::unique_ptr<FakeService>> services;
    std::vector<std::unique_ptr<FakeCharacteristic>> characteristics;
};

// The adapter name of a device id ("hci1" of "hci1-<address>").
std::string adapterOf(const std::string& deviceId);
// BlueZ's Alias of a device: its name, or without one its address with '-'.
std::string aliasOf(const FakeDevice& device);

// The simulated central's callbacks for the fake's links and subscriptions: they run on the
// simulated central's thread and hand the work to the fake's bus thread.
void fakeLinkCallback(DeviceHandle link, uint8_t status);
void fakeNotifyCallback(void* context, const uint8_t* data, uint32_t length);

class FakeBluez::Impl {
public:
    Impl(FakeBluez& owner, const std::string& busAddress);
    ~Impl();

    // Runs task on the bus thread and waits for it.
    void run(const std::function<void()>& task);
    bool post(std::function<void()> task);

    // Bus thread only, below.
    void syncDevices(const std::vector<std::string>& ids);
    void reset();
    void reportHeard(const std::vector<ScanRecord>& records);
    void onLinkDropped(DeviceHandle link);
    void onNotification(uintptr_t token, std::vector<uint8_t> bytes);
    void ownName(bool own);
    int stalledReadCount() const;
    void ensureAdapter(const std::string& name);
    void setAdapterPowered(const std::string& name, bool powered);
    void emitPowered();
    void releaseConnects(const std::string& id, bool succeed);
    void releaseGattObjects();
    void changeService(const std::string& id, uint16_t serviceUuid);
    FakeDevice* find(const std::string& id);
    FakeCharacteristic* findCharacteristic(const std::string& id, uint16_t serviceUuid, uint16_t charUuid);

    std::map<std::string, FakeBluez::Vanish> vanish;
    std::set<std::string> forgotten;
    std::set<std::string> namesLater;
    std::map<std::string, std::vector<uint8_t>> earlyNotifications;
    bool stallReads = false;
    bool reportVersion = true;
    bool refuseFilter = false;
    bool holdGatt = false;
    bool exportClaimed = false;
    bool omitMtu = false;
    std::set<std::pair<std::string, uint16_t>> signedOnly;  // device id, characteristic
    std::map<std::string, int> signedWrites;
    std::map<std::string, std::string> fullNames;
    std::map<std::string, std::string> filter;
    std::map<std::string, int> connects;
    std::map<std::string, int> disconnects;
    std::vector<std::function<void()>> heldGatt;

private:
    void createRoot();
    void addDevice(const std::string& id, const std::string& name, int16_t rssi, bool heard);
    void announceDevice(FakeDevice& device);
    void removeDevice(const std::string& id);
    FakeDevice& device(const std::string& id);
    FakeAdapter& adapter(const std::string& name);
    bool adapterPowered(const FakeAdapter& adapter) const;
    // The unique bus name of the client whose call object is answering now.
    static std::string caller(sdbus::IObject& object);
    // A client left the bus: its discovery sessions, filters and notification sessions end.
    void onClientGone(const std::string& client);
    // A method handler's frame: counts the call.
    void counted() { ++owner_.handledCalls_; }

    // Discovery (fake_discovery.cpp).
    void registerAdapterMethods(FakeAdapter& adapter);
    void startDiscovery(FakeAdapter& adapter, const std::string& client);
    void stopDiscovery(FakeAdapter& adapter, const std::string& client);
    void endDiscoveryOf(FakeAdapter& adapter, const std::string& client);
    void endAllDiscoveries(FakeAdapter& adapter);
    void setDiscoveryFilter(FakeAdapter& adapter, const std::string& client,
                            const std::map<std::string, sdbus::Variant>& filter);
    void reportDevice(FakeDevice& device, const ScanRecord& record, bool proximity);
    // The name BlueZ holds for what the record reports: the full name where the record cut it.
    std::string fullName(const ScanRecord& record) const;

    // Connections and GATT (fake_gatt.cpp).
    void registerDevice(FakeDevice& device);
    void connect(const std::string& id, sdbus::Result<>&& result);
    void bringUp(const std::string& id, sdbus::Result<>& result);
    void disconnect(const std::string& id);
    // Answers the device's Connects still running: cancelled.
    void cancelConnects(FakeDevice& device);
    void resolveServices(const std::string& id);
    void announceGatt(const std::string& id);
    void subscribeSessions(FakeDevice& device);
    // Whether the service gets objects: BlueZ exports none for a service its own profiles claim.
    bool exported(uint16_t serviceUuid) const;
    // The handles a service takes from handle on (its declaration and its characteristics'); the
    // next free handle.
    uint16_t skipService(FakeDevice& device, uint16_t serviceUuid, const uint16_t* characteristics,
                         uint16_t count, uint16_t handle);
    std::vector<std::string> flagsOf(const FakeDevice& device, uint16_t charUuid, int properties) const;
    // Sends a write command, signed where the characteristic offers signed writes.
    void writeCommand(FakeDevice& device, FakeCharacteristic& c, const std::vector<uint8_t>& value);
    // Adds the characteristic at handle; the next free handle.
    uint16_t addCharacteristic(FakeDevice& device, const FakeService& service, uint16_t uuid, uint16_t handle,
                               uint16_t mtu);
    void dropLink(FakeDevice& device);
    // Drops the device's link, when it has one, and closes it in the simulated central.
    void closeLink(FakeDevice& device);
    void removeGatt(FakeDevice& device);
    FakeCharacteristic& characteristic(const std::string& id, const std::string& path);
    FakeCharacteristic& connectedCharacteristic(const std::string& id, const std::string& path);
    std::vector<uint8_t> readValue(const std::string& id, const std::string& path);
    void writeValue(const std::string& id, const std::string& path, const std::vector<uint8_t>& value,
                    const std::map<std::string, sdbus::Variant>& options);
    void startNotify(const std::string& id, const std::string& path, const std::string& client);
    void stopNotify(const std::string& id, const std::string& path, const std::string& client);
    void emitChanged(sdbus::IObject& object, const char* interface, const std::vector<std::string>& names);

    FakeBluez& owner_;
    std::unique_ptr<bluez::BusLoop> loop_;
    std::unique_ptr<sdbus::IObject> root_;
    std::map<std::string, std::unique_ptr<FakeAdapter>> adapters_;  // by name
    std::map<std::string, std::unique_ptr<FakeDevice>> devices_;    // by id
    std::vector<std::unique_ptr<FakeDevice>> retired_;              // removed, not yet destroyed
    std::map<uintptr_t, FakeCharacteristic*> byToken_;
    uintptr_t nextToken_ = 1;
    bool announcing_ = false;  // GATT objects are being announced
    std::vector<sdbus::Result<std::vector<uint8_t>>> stalled_;
};

}  // namespace trelvano::ble::test
