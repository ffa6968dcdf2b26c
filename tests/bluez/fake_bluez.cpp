// The fake BlueZ's life, its adapter, its device objects and discovery.
#include "fake_bluez_impl.h"

#include "bluez/object_tree.h"

#include <trelvano/ble/sim.h>

#include <algorithm>
#include <mutex>

namespace trelvano::ble::test {
namespace {

using bluez::kAdapterInterface;
using bluez::kDeviceInterface;

constexpr const char* kAdapterAddress = "00:1A:7D:DA:71:0F";

// The fake that the simulated central's callbacks reach.
std::mutex g_activeMutex;
FakeBluez::Impl* g_active = nullptr;

std::string pathPart(std::string address) {
    std::replace(address.begin(), address.end(), ':', '_');
    return address;
}

}  // namespace

void fakeLinkCallback(DeviceHandle link, uint8_t status) {
    if (status != 0) return;
    std::lock_guard<std::mutex> lock(g_activeMutex);
    if (g_active != nullptr) g_active->post([impl = g_active, link] { impl->onLinkDropped(link); });
}

void fakeNotifyCallback(void* context, const uint8_t* data, uint32_t length) {
    std::vector<uint8_t> bytes(data, data + length);
    std::lock_guard<std::mutex> lock(g_activeMutex);
    if (g_active == nullptr) return;
    g_active->post([impl = g_active, token = reinterpret_cast<uintptr_t>(context), bytes = std::move(bytes)] {
        impl->onNotification(token, bytes);
    });
}

FakeBluez::FakeBluez(const std::string& busAddress) : impl_(std::make_unique<Impl>(*this, busAddress)) {
    syncDevices();
}

FakeBluez::~FakeBluez() = default;

void FakeBluez::syncDevices() {
    const std::vector<std::string> ids = sim::world().deviceIds();
    impl_->run([&] { impl_->syncDevices(ids); });
}

void FakeBluez::reset() {
    impl_->run([&] { impl_->reset(); });
    syncDevices();
}

void FakeBluez::discover(std::chrono::milliseconds limit) {
    std::vector<ScanRecord> records(1024);
    int count = static_cast<int>(records.size());
    sim::simulatedCentral().enumerateDevices(static_cast<int>(limit.count()), "", records.data(), &count);
    records.resize(static_cast<size_t>(count));
    impl_->run([&] { impl_->reportHeard(records); });
}

void FakeBluez::flush() {
    impl_->run([] {});
}

void FakeBluez::vanishOnConnect(const std::string& deviceId, Vanish when) {
    impl_->run([&] { impl_->vanish[deviceId] = when; });
}

void FakeBluez::forget(const std::string& deviceId) {
    impl_->run([&] { impl_->forgotten.insert(deviceId); });
    syncDevices();
}

void FakeBluez::notifyBeforeStartNotifyAnswers(const std::string& deviceId, std::vector<uint8_t> bytes) {
    impl_->run([&] { impl_->earlyNotifications[deviceId] = bytes; });
}

void FakeBluez::stallReads(bool stall) {
    impl_->run([&] { impl_->stallReads = stall; });
}

int FakeBluez::stalledReads() const {
    int count = 0;
    impl_->run([&] { count = impl_->stalledReadCount(); });
    return count;
}

void FakeBluez::restart() {
    impl_->run([&] {
        impl_->ownName(false);
        impl_->reset();
    });
    syncDevices();
    impl_->run([&] { impl_->ownName(true); });
}

void FakeBluez::reportAdapterVersion(bool report) {
    impl_->run([&] { impl_->reportVersion = report; });
}

std::map<std::string, std::string> FakeBluez::discoveryFilter() const {
    std::map<std::string, std::string> filter;
    impl_->run([&] { filter = impl_->filter; });
    return filter;
}

int FakeBluez::connectCalls(const std::string& deviceId) const {
    int calls = 0;
    impl_->run([&] { calls = impl_->connects[deviceId]; });
    return calls;
}

int FakeBluez::disconnectCalls(const std::string& deviceId) const {
    int calls = 0;
    impl_->run([&] { calls = impl_->disconnects[deviceId]; });
    return calls;
}

FakeBluez::Impl::Impl(FakeBluez& owner, const std::string& busAddress) : owner_(owner) {
    loop_ = std::make_unique<bluez::BusLoop>(sdbus::createSessionBusConnectionWithAddress(busAddress));
    run([this] {
        createRoot();
        ensureAdapter("hci0");
        ownName(true);
    });
    std::lock_guard<std::mutex> lock(g_activeMutex);
    g_active = this;
}

FakeBluez::Impl::~Impl() {
    {
        std::lock_guard<std::mutex> lock(g_activeMutex);
        g_active = nullptr;
    }
    const auto destroyAll = [this] {
        stalled_.clear();
        devices_.clear();
        retired_.clear();
        adapters_.clear();
        root_.reset();
    };
    if (!loop_->run(destroyAll)) {
        loop_->stop();
        destroyAll();
    }
}

void FakeBluez::Impl::run(const std::function<void()>& task) { loop_->run(task); }

bool FakeBluez::Impl::post(std::function<void()> task) { return loop_->post(std::move(task)); }

void FakeBluez::Impl::ownName(bool own) {
    if (own) {
        loop_->connection().requestName(bluez::kBluezService);
    } else {
        loop_->connection().releaseName(bluez::kBluezService);
    }
}

int FakeBluez::Impl::stalledReadCount() const { return static_cast<int>(stalled_.size()); }

void FakeBluez::Impl::createRoot() {
    root_ = sdbus::createObject(loop_->connection(), "/");
    root_->addObjectManager();
}

void FakeBluez::Impl::ensureAdapter(const std::string& name) {
    if (adapters_.count(name)) return;
    auto adapter = sdbus::createObject(loop_->connection(), "/org/bluez/" + name);
    adapter->registerMethod("StartDiscovery").onInterface(kAdapterInterface).implementedAs([this] {
        counted();
        startDiscovery();
    });
    adapter->registerMethod("StopDiscovery").onInterface(kAdapterInterface).implementedAs([this] {
        counted();
        stopDiscovery();
    });
    adapter->registerMethod("SetDiscoveryFilter")
        .onInterface(kAdapterInterface)
        .implementedAs([this](const std::map<std::string, sdbus::Variant>& filter) {
            counted();
            setDiscoveryFilter(filter);
        });
    adapter->registerProperty("Address").onInterface(kAdapterInterface).withGetter([] {
        return std::string(kAdapterAddress);
    });
    adapter->registerProperty("Powered").onInterface(kAdapterInterface).withGetter([] {
        return sim::simulatedCentral().isRadioOn();
    });
    adapter->registerProperty("Discovering").onInterface(kAdapterInterface).withGetter([this] {
        return discovering_;
    });
    adapter->registerProperty("Roles").onInterface(kAdapterInterface).withGetter([] {
        return sim::simulatedCentral().isLowEnergySupported()
                   ? std::vector<std::string>{"central", "peripheral"}
                   : std::vector<std::string>{};
    });
    adapter->registerProperty("Version").onInterface(kAdapterInterface).withGetter([this] {
        if (!reportVersion)
            throw sdbus::Error("org.freedesktop.DBus.Error.UnknownProperty", "No such property");
        return sim::simulatedCentral().controllerVersion();
    });
    adapter->finishRegistration();
    adapter->emitInterfacesAddedSignal();
    adapters_[name] = std::move(adapter);
}

void FakeBluez::Impl::startDiscovery() {
    if (!sim::simulatedCentral().isRadioOn())
        throw sdbus::Error("org.bluez.Error.NotReady", "Resource Not Ready");
    if (discovering_) throw sdbus::Error("org.bluez.Error.InProgress", "Operation already in progress");
    discovering_ = true;
    adapters_.at("hci0")->emitPropertiesChangedSignal(kAdapterInterface, {"Discovering"});
}

void FakeBluez::Impl::stopDiscovery() {
    if (!discovering_) throw sdbus::Error("org.bluez.Error.Failed", "No discovery started");
    discovering_ = false;
    adapters_.at("hci0")->emitPropertiesChangedSignal(kAdapterInterface, {"Discovering"});
    // As BlueZ does: the RSSI of a discovery that ended stands for nothing.
    for (auto& [id, device] : devices_) {
        if (!device->heard) continue;
        device->heard = false;
        auto signal = device->object->createSignal(bluez::kPropertiesInterface, "PropertiesChanged");
        signal << std::string(kDeviceInterface) << std::map<std::string, sdbus::Variant>{}
               << std::vector<std::string>{"RSSI"};
        device->object->emitSignal(signal);
    }
}

void FakeBluez::Impl::setDiscoveryFilter(const std::map<std::string, sdbus::Variant>& entries) {
    filter.clear();
    for (const auto& [key, value] : entries) {
        filter[key] = value.containsValueOfType<std::string>() ? value.get<std::string>() : "?";
    }
    if (filter["Transport"] == "le" && !sim::simulatedCentral().isLowEnergySupported())
        throw sdbus::Error("org.bluez.Error.NotSupported", "Not Supported");
}

void FakeBluez::Impl::reportHeard(const std::vector<ScanRecord>& records) {
    if (!discovering_) return;
    for (const ScanRecord& record : records) {
        const std::string id = record.deviceId;
        const auto found = devices_.find(id);
        if (found == devices_.end()) {
            forgotten.erase(id);
            addDevice(id, record.name, static_cast<int16_t>(record.rssi), true);
            continue;
        }
        FakeDevice& device = *found->second;
        std::vector<std::string> changed{"RSSI"};
        if (device.name != record.name) {
            device.name = record.name;
            changed.insert(changed.end(), {"Name", "Alias"});
        }
        device.rssi = static_cast<int16_t>(record.rssi);
        device.heard = true;
        emitChanged(*device.object, kDeviceInterface, changed);
    }
}

void FakeBluez::Impl::syncDevices(const std::vector<std::string>& ids) {
    std::vector<std::string> gone;
    for (const auto& [id, device] : devices_) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end() || forgotten.count(id)) gone.push_back(id);
    }
    for (const std::string& id : gone) removeDevice(id);
    for (const std::string& id : ids) {
        if (!devices_.count(id) && !forgotten.count(id)) addDevice(id, "", 0, false);
    }
}

void FakeBluez::Impl::reset() {
    for (auto& read : stalled_) read.returnError(sdbus::Error("org.bluez.Error.Failed", "Reset"));
    stalled_.clear();
    std::vector<std::string> ids;
    for (const auto& [id, device] : devices_) ids.push_back(id);
    for (const std::string& id : ids) removeDevice(id);
    vanish.clear();
    forgotten.clear();
    earlyNotifications.clear();
    stallReads = false;
    reportVersion = true;
    filter.clear();
    connects.clear();
    disconnects.clear();
    discovering_ = false;
}

void FakeBluez::Impl::addDevice(const std::string& id, const std::string& name, int16_t rssi, bool heard) {
    const size_t dash = id.find('-');
    if (dash == std::string::npos) return;
    const std::string adapter = id.substr(0, dash);
    ensureAdapter(adapter);
    auto device = std::make_unique<FakeDevice>();
    device->id = id;
    device->address = id.substr(dash + 1);
    device->adapterPath = "/org/bluez/" + adapter;
    device->path = device->adapterPath + "/dev_" + pathPart(device->address);
    device->name = name;
    device->rssi = rssi;
    device->heard = heard;
    registerDevice(*device);
    device->object->emitInterfacesAddedSignal();
    devices_[id] = std::move(device);
}

void FakeBluez::Impl::removeDevice(const std::string& id) {
    const auto found = devices_.find(id);
    if (found == devices_.end()) return;
    FakeDevice& device = *found->second;
    if (device.link != nullptr) {
        const DeviceHandle link = device.link;
        dropLink(device);
        sim::simulatedCentral().closeDevice(link);
    }
    device.object->emitInterfacesRemovedSignal();
    // Gone from the bus now; destroyed later, as this may run inside one of its own methods.
    retired_.push_back(std::move(found->second));
    devices_.erase(found);
    post([this] { retired_.clear(); });
}

FakeDevice& FakeBluez::Impl::device(const std::string& id) {
    const auto found = devices_.find(id);
    if (found == devices_.end())
        throw sdbus::Error("org.freedesktop.DBus.Error.UnknownObject", "Device removed");
    return *found->second;
}

void FakeBluez::Impl::onLinkDropped(DeviceHandle link) {
    for (auto& [id, device] : devices_) {
        if (device->link == link) dropLink(*device);
    }
}

void FakeBluez::Impl::emitChanged(sdbus::IObject& object, const char* interface,
                                  const std::vector<std::string>& names) {
    object.emitPropertiesChangedSignal(interface, names);
}

}  // namespace trelvano::ble::test
