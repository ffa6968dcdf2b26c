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

struct FakeCharacteristic {
    std::string path;
    uint16_t service = 0;
    uint16_t uuid = 0;
    int properties = 0;
    std::vector<uint8_t> value;
    bool notifying = false;
    uint16_t mtu = 23;
    uintptr_t token = 0;  // the context the simulated central calls back with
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
    std::string adapterPath;
    std::string name;  // as last heard
    int16_t rssi = 0;
    bool heard = false;           // RSSI stands for a discovery that is still running
    DeviceHandle link = nullptr;  // the simulated central's connection
    bool servicesResolved = false;
    std::unique_ptr<sdbus::IObject> object;
    std::vector<std::unique_ptr<FakeService>> services;
    std::vector<std::unique_ptr<FakeCharacteristic>> characteristics;
};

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

    std::map<std::string, FakeBluez::Vanish> vanish;
    std::set<std::string> forgotten;
    std::map<std::string, std::vector<uint8_t>> earlyNotifications;
    bool stallReads = false;
    bool reportVersion = true;
    std::map<std::string, std::string> filter;
    std::map<std::string, int> connects;
    std::map<std::string, int> disconnects;

private:
    void createRoot();
    void ensureAdapter(const std::string& name);
    void addDevice(const std::string& id, const std::string& name, int16_t rssi, bool heard);
    void removeDevice(const std::string& id);
    FakeDevice& device(const std::string& id);
    FakeCharacteristic& characteristic(const std::string& id, const std::string& path);
    void startDiscovery();
    void stopDiscovery();
    void setDiscoveryFilter(const std::map<std::string, sdbus::Variant>& filter);
    // A method handler's frame: counts the call, maps failures to BlueZ's errors.
    void counted() { ++owner_.handledCalls_; }

    // Connections and GATT (fake_gatt.cpp).
    void registerDevice(FakeDevice& device);
    void connect(const std::string& id);
    void disconnect(const std::string& id);
    void resolveServices(const std::string& id);
    // Adds the characteristic at handle; the next free handle.
    uint16_t addCharacteristic(FakeDevice& device, const FakeService& service, uint16_t uuid, uint16_t handle,
                               uint16_t mtu);
    void dropLink(FakeDevice& device);
    void removeGatt(FakeDevice& device);
    std::vector<uint8_t> readValue(const std::string& id, const std::string& path);
    void writeValue(const std::string& id, const std::string& path, const std::vector<uint8_t>& value,
                    const std::map<std::string, sdbus::Variant>& options);
    void startNotify(const std::string& id, const std::string& path);
    void stopNotify(const std::string& id, const std::string& path);
    void emitChanged(sdbus::IObject& object, const char* interface, const std::vector<std::string>& names);

    FakeBluez& owner_;
    std::unique_ptr<bluez::BusLoop> loop_;
    std::unique_ptr<sdbus::IObject> root_;
    std::map<std::string, std::unique_ptr<sdbus::IObject>> adapters_;  // by name
    std::map<std::string, std::unique_ptr<FakeDevice>> devices_;       // by id
    std::vector<std::unique_ptr<FakeDevice>> retired_;                 // removed, not yet destroyed
    std::map<uintptr_t, FakeCharacteristic*> byToken_;
    uintptr_t nextToken_ = 1;
    bool discovering_ = false;
    bool announcing_ = false;  // GATT objects are being announced
    std::vector<sdbus::Result<std::vector<uint8_t>>> stalled_;
};

}  // namespace trelvano::ble::test
