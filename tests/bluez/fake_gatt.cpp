// The fake BlueZ's devices: Connect and Disconnect, the GATT objects of a connected device and
// their methods, each run by the simulated central.
#include "fake_bluez_impl.h"

#include "bluez/object_tree.h"

#include <trelvano/ble/sim.h>

#include <cstdio>

namespace trelvano::ble::test {
namespace {

using bluez::kDeviceInterface;
using bluez::kGattCharacteristicInterface;
using bluez::kGattServiceInterface;

constexpr uint16_t kDefaultMtu = 23;
constexpr uint16_t kMaxAttributes = 64;

Central& simulated() { return sim::simulatedCentral(); }

// The sensor's own UUIDs have its 128-bit base; the rest are Bluetooth SIG UUIDs.
std::string uuidText(uint16_t uuid) {
    char text[40];
    std::snprintf(
        text, sizeof text,
        uuid < 0x1000 ? "8653%04x-43e6-47b7-9cb0-5fc21d4ae340" : "0000%04x-0000-1000-8000-00805f9b34fb",
        uuid);
    return text;
}

std::string handlePath(const std::string& parent, const char* kind, uint16_t handle) {
    char part[16];
    std::snprintf(part, sizeof part, "/%s%04x", kind, handle);
    return parent + part;
}

std::vector<std::string> flagsOf(int properties) {
    std::vector<std::string> flags;
    if (properties & kPropertyRead) flags.push_back("read");
    if (properties & kPropertyWrite) flags.insert(flags.end(), {"write-without-response", "write"});
    if (properties & kPropertyNotify) flags.push_back("notify");
    return flags;
}

sdbus::Error failed(const char* what) { return sdbus::Error("org.bluez.Error.Failed", what); }

}  // namespace

void FakeBluez::Impl::registerDevice(FakeDevice& device) {
    const std::string id = device.id;
    FakeDevice* state = &device;  // the object goes with its device
    auto object = sdbus::createObject(loop_->connection(), device.path);
    object->registerMethod("Connect").onInterface(kDeviceInterface).implementedAs([this, id] {
        counted();
        connect(id);
    });
    object->registerMethod("Disconnect").onInterface(kDeviceInterface).implementedAs([this, id] {
        counted();
        disconnect(id);
    });
    object->registerProperty("Address").onInterface(kDeviceInterface).withGetter([state] {
        return state->address;
    });
    object->registerProperty("AddressType").onInterface(kDeviceInterface).withGetter([] {
        return std::string("public");
    });
    object->registerProperty("Name").onInterface(kDeviceInterface).withGetter([state] {
        return state->name;
    });
    object->registerProperty("Alias").onInterface(kDeviceInterface).withGetter([state] {
        return state->name.empty() ? state->address : state->name;
    });
    object->registerProperty("RSSI").onInterface(kDeviceInterface).withGetter([state] {
        return state->rssi;
    });
    object->registerProperty("Connected").onInterface(kDeviceInterface).withGetter([state] {
        return state->link != nullptr;
    });
    object->registerProperty("ServicesResolved").onInterface(kDeviceInterface).withGetter([state] {
        return state->servicesResolved;
    });
    object->registerProperty("Adapter").onInterface(kDeviceInterface).withGetter([state] {
        return sdbus::ObjectPath(state->adapterPath);
    });
    object->registerProperty("Paired").onInterface(kDeviceInterface).withGetter([] { return false; });
    object->finishRegistration();
    device.object = std::move(object);
}

void FakeBluez::Impl::connect(const std::string& id) {
    FakeDevice& state = device(id);
    ++connects[id];
    if (state.link != nullptr) throw sdbus::Error("org.bluez.Error.AlreadyConnected", "Already Connected");
    const auto planned = vanish.find(id);
    const Vanish when = planned == vanish.end() ? Vanish::Never : planned->second;
    vanish.erase(id);
    if (when == Vanish::BeforeConnectAnswers) {
        removeDevice(id);
        throw failed("Software caused connection abort");
    }
    const DeviceHandle link = simulated().openDevice(id.c_str(), fakeLinkCallback);
    if (link == nullptr) throw failed("le-connection-abort-by-local");
    state.link = link;
    emitChanged(*state.object, kDeviceInterface, {"Connected"});
    // Like BlueZ, Connect answers once the link is up; the services are resolved after.
    post([this, id, when] {
        if (when == Vanish::BeforeServicesResolve) {
            removeDevice(id);
        } else {
            resolveServices(id);
        }
    });
}

void FakeBluez::Impl::disconnect(const std::string& id) {
    FakeDevice& state = device(id);
    ++disconnects[id];
    if (state.link == nullptr) throw sdbus::Error("org.bluez.Error.NotConnected", "Not Connected");
    const DeviceHandle link = state.link;
    dropLink(state);
    simulated().closeDevice(link);
}

void FakeBluez::Impl::resolveServices(const std::string& id) {
    const auto found = devices_.find(id);
    if (found == devices_.end() || found->second->link == nullptr) return;
    FakeDevice& state = *found->second;
    uint16_t services[kMaxAttributes];
    uint16_t serviceCount = kMaxAttributes;
    if (simulated().listServices(state.link, services, &serviceCount) != kStatusOk) serviceCount = 0;
    uint16_t mtu = kDefaultMtu;
    if (simulated().readMtu(state.link, &mtu) != kStatusOk) mtu = kDefaultMtu;

    uint16_t handle = 1;
    for (uint16_t s = 0; s < serviceCount; ++s) {
        auto service = std::make_unique<FakeService>();
        service->uuid = services[s];
        service->path = handlePath(state.path, "service", handle++);
        service->object = sdbus::createObject(loop_->connection(), service->path);
        service->object->registerProperty("UUID")
            .onInterface(kGattServiceInterface)
            .withGetter([uuid = uuidText(service->uuid)] { return uuid; });
        service->object->registerProperty("Device")
            .onInterface(kGattServiceInterface)
            .withGetter([path = state.path] { return sdbus::ObjectPath(path); });
        service->object->registerProperty("Primary").onInterface(kGattServiceInterface).withGetter([] {
            return true;
        });
        service->object->finishRegistration();
        uint16_t characteristics[kMaxAttributes];
        uint16_t count = kMaxAttributes;
        if (simulated().listCharacteristics(state.link, service->uuid, characteristics, &count) != kStatusOk)
            count = 0;
        for (uint16_t c = 0; c < count; ++c)
            handle = addCharacteristic(state, *service, characteristics[c], handle, mtu);
        state.services.push_back(std::move(service));
    }
    // Announced last to first: a central must not take BlueZ's announcements for the device's order.
    announcing_ = true;
    for (auto c = state.characteristics.rbegin(); c != state.characteristics.rend(); ++c)
        (*c)->object->emitInterfacesAddedSignal();
    for (auto s = state.services.rbegin(); s != state.services.rend(); ++s)
        (*s)->object->emitInterfacesAddedSignal();
    announcing_ = false;
    state.servicesResolved = true;
    emitChanged(*state.object, kDeviceInterface, {"ServicesResolved"});
}

uint16_t FakeBluez::Impl::addCharacteristic(FakeDevice& state, const FakeService& service, uint16_t uuid,
                                            uint16_t handle, uint16_t mtu) {
    auto characteristic = std::make_unique<FakeCharacteristic>();
    FakeCharacteristic* c = characteristic.get();
    c->service = service.uuid;
    c->uuid = uuid;
    if (simulated().characteristicProperties(state.link, service.uuid, uuid, &c->properties) != kStatusOk)
        c->properties = 0;
    c->mtu = mtu;
    c->token = nextToken_++;
    byToken_[c->token] = c;
    // A declaration, a value and, when it notifies, a configuration descriptor.
    c->path = handlePath(service.path, "char", static_cast<uint16_t>(handle + 1));
    const uint16_t next = static_cast<uint16_t>(handle + ((c->properties & kPropertyNotify) ? 3 : 2));

    const std::string id = state.id;
    const std::string path = c->path;
    auto& object = c->object;
    object = sdbus::createObject(loop_->connection(), c->path);
    object->registerMethod("ReadValue")
        .onInterface(kGattCharacteristicInterface)
        .implementedAs([this, id, path](sdbus::Result<std::vector<uint8_t>>&& result,
                                        const std::map<std::string, sdbus::Variant>&) {
            counted();
            if (stallReads) {
                stalled_.push_back(std::move(result));
                return;
            }
            try {
                result.returnResults(readValue(id, path));
            } catch (const sdbus::Error& error) {
                result.returnError(error);
            }
        });
    object->registerMethod("WriteValue")
        .onInterface(kGattCharacteristicInterface)
        .implementedAs([this, id, path](const std::vector<uint8_t>& value,
                                        const std::map<std::string, sdbus::Variant>& options) {
            counted();
            writeValue(id, path, value, options);
        });
    object->registerMethod("StartNotify")
        .onInterface(kGattCharacteristicInterface)
        .implementedAs([this, id, path] {
            counted();
            startNotify(id, path);
        });
    object->registerMethod("StopNotify")
        .onInterface(kGattCharacteristicInterface)
        .implementedAs([this, id, path] {
            counted();
            stopNotify(id, path);
        });
    object->registerProperty("UUID")
        .onInterface(kGattCharacteristicInterface)
        .withGetter([text = uuidText(uuid)] { return text; });
    object->registerProperty("Service")
        .onInterface(kGattCharacteristicInterface)
        .withGetter([servicePath = service.path] { return sdbus::ObjectPath(servicePath); });
    object->registerProperty("Flags")
        .onInterface(kGattCharacteristicInterface)
        .withGetter([flags = flagsOf(c->properties)] { return flags; });
    object->registerProperty("Value").onInterface(kGattCharacteristicInterface).withGetter([c] {
        return c->value;
    });
    object->registerProperty("Notifying").onInterface(kGattCharacteristicInterface).withGetter([c] {
        return c->notifying;
    });
    // A Get asks the simulated central now (its MTU fault shows); announcements use the MTU read at
    // connection time.
    object->registerProperty("MTU").onInterface(kGattCharacteristicInterface).withGetter([this, c, id] {
        uint16_t now = 0;
        const auto found = devices_.find(id);
        if (found != devices_.end() && found->second->link != nullptr &&
            simulated().readMtu(found->second->link, &now) == kStatusOk)
            return now;
        if (announcing_) return c->mtu;
        throw failed("Operation failed");
    });
    object->finishRegistration();
    state.characteristics.push_back(std::move(characteristic));
    return next;
}

void FakeBluez::Impl::dropLink(FakeDevice& state) {
    state.link = nullptr;
    state.servicesResolved = false;
    removeGatt(state);
    emitChanged(*state.object, kDeviceInterface, {"ServicesResolved", "Connected"});
}

void FakeBluez::Impl::removeGatt(FakeDevice& state) {
    for (auto& characteristic : state.characteristics) {
        byToken_.erase(characteristic->token);
        characteristic->object->emitInterfacesRemovedSignal();
    }
    for (auto& service : state.services) service->object->emitInterfacesRemovedSignal();
    state.characteristics.clear();
    state.services.clear();
}

FakeCharacteristic& FakeBluez::Impl::characteristic(const std::string& id, const std::string& path) {
    FakeDevice& state = device(id);
    if (state.link == nullptr) throw sdbus::Error("org.bluez.Error.NotConnected", "Not Connected");
    for (auto& c : state.characteristics) {
        if (c->path == path) return *c;
    }
    throw sdbus::Error("org.freedesktop.DBus.Error.UnknownObject", "No such characteristic");
}

std::vector<uint8_t> FakeBluez::Impl::readValue(const std::string& id, const std::string& path) {
    FakeCharacteristic& c = characteristic(id, path);
    if (!(c.properties & kPropertyRead))
        throw sdbus::Error("org.bluez.Error.NotPermitted", "Read not permitted");
    uint8_t buffer[512];
    uint32_t length = sizeof buffer;
    if (simulated().readCharacteristic(device(id).link, c.service, c.uuid, buffer, &length) != kStatusOk)
        throw failed("Operation failed with ATT error: 0x0e");
    // BlueZ keeps what it read as the characteristic's value and says so before it answers.
    c.value.assign(buffer, buffer + length);
    emitChanged(*c.object, kGattCharacteristicInterface, {"Value"});
    return c.value;
}

void FakeBluez::Impl::writeValue(const std::string& id, const std::string& path,
                                 const std::vector<uint8_t>& value,
                                 const std::map<std::string, sdbus::Variant>& options) {
    FakeCharacteristic& c = characteristic(id, path);
    const auto type = options.find("type");
    const bool command = type != options.end() && type->second.containsValueOfType<std::string>() &&
                         type->second.get<std::string>() == "command";
    if (simulated().writeCharacteristic(device(id).link, c.service, c.uuid,
                                        command ? kWriteWithoutResponse : kWriteWithResponse, value.data(),
                                        static_cast<uint32_t>(value.size())) != kStatusOk)
        throw failed("Operation failed with ATT error: 0x0e");
}

void FakeBluez::Impl::startNotify(const std::string& id, const std::string& path) {
    FakeCharacteristic& c = characteristic(id, path);
    if (!(c.properties & kPropertyNotify))
        throw sdbus::Error("org.bluez.Error.NotSupported", "Operation is not supported");
    if (c.notifying) return;
    if (simulated().subscribe(device(id).link, c.service, c.uuid, fakeNotifyCallback,
                              reinterpret_cast<void*>(c.token)) != kStatusOk)
        throw failed("Operation failed with ATT error: 0x0e");
    c.notifying = true;
    emitChanged(*c.object, kGattCharacteristicInterface, {"Notifying"});
    const auto early = earlyNotifications.find(id);
    if (early == earlyNotifications.end()) return;
    c.value = early->second;
    earlyNotifications.erase(early);
    emitChanged(*c.object, kGattCharacteristicInterface, {"Value"});
}

void FakeBluez::Impl::stopNotify(const std::string& id, const std::string& path) {
    FakeCharacteristic& c = characteristic(id, path);
    if (!c.notifying) throw failed("No notify session started");
    c.notifying = false;
    emitChanged(*c.object, kGattCharacteristicInterface, {"Notifying"});
}

void FakeBluez::Impl::onNotification(uintptr_t token, std::vector<uint8_t> bytes) {
    const auto found = byToken_.find(token);
    if (found == byToken_.end() || !found->second->notifying) return;
    FakeCharacteristic& c = *found->second;
    c.value = std::move(bytes);
    emitChanged(*c.object, kGattCharacteristicInterface, {"Value"});
}

}  // namespace trelvano::ble::test
