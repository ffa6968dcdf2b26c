// The fake BlueZ's devices, as src/device.c and src/gatt-client.c run them: Connect and
// Disconnect, the GATT objects of a resolved device (kept after a disconnect) and their methods,
// each run by the simulated central, and notification sessions per client.
#include "fake_bluez_impl.h"
#include "uuid_text.h"

#include "bluez/object_tree.h"

#include <trelvano/ble/sim.h>

#include <algorithm>
#include <cstdio>

namespace trelvano::ble::test {
namespace {

using bluez::kDeviceInterface;
using bluez::kGattCharacteristicInterface;
using bluez::kGattServiceInterface;

constexpr uint16_t kDefaultMtu = 23;
constexpr uint16_t kMaxAttributes = 64;
// A write command carries the opcode and the handle before the value, in one PDU; a signed one
// also its 12-byte signature.
constexpr size_t kWriteCommandHeader = 3;
constexpr size_t kSignatureLength = 12;

Central& simulated() { return sim::simulatedCentral(); }

std::string handlePath(const std::string& parent, const char* kind, uint16_t handle) {
    // "/service0001" takes 12 characters and a terminator. A kind of more than 10 letters would be
    // cut off by snprintf, and two handles could then share a path.
    char part[16];
    std::snprintf(part, sizeof part, "/%s%04x", kind, handle);
    return parent + part;
}

bool hasFlag(const FakeCharacteristic& c, const char* flag) {
    return std::find(c.flags.begin(), c.flags.end(), flag) != c.flags.end();
}

// The services that BlueZ's own profiles take for themselves before 5.80 (profiles/gap/gas.c,
// profiles/deviceinfo, profiles/battery, profiles/input/hog.c): add_gatt_service marks them
// claimed and export_service skips them.
bool claimedByBlueZ(uint16_t serviceUuid) {
    return serviceUuid == 0x1800 || serviceUuid == 0x180A || serviceUuid == 0x180F || serviceUuid == 0x1812;
}

sdbus::Error failed(const char* what) { return sdbus::Error("org.bluez.Error.Failed", what); }

const char* const kConnectionAborted = "le-connection-abort-by-local";

}  // namespace

// The method handlers keep the id and look the device up again, so they can answer for a device
// that has gone. The getters read straight through the pointer, which holds only because the
// device owns the object they belong to.
void FakeBluez::Impl::registerDevice(FakeDevice& device) {
    const std::string id = device.id;
    FakeDevice* state = &device;  // the object goes with its device
    auto object = sdbus::createObject(loop_->connection(), device.path);
    // Connect takes its result along because the answer may come much later, from releaseConnects.
    // Disconnect answers by returning or throwing.
    object->registerMethod("Connect")
        .onInterface(kDeviceInterface)
        .implementedAs([this, id](sdbus::Result<>&& result) {
            counted();
            connect(id, std::move(result));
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
        return aliasOf(*state);
    });
    object->registerProperty("RSSI").onInterface(kDeviceInterface).withGetter([state] {
        return state->rssi;
    });
    // Derived from the link, so there is no second flag to keep in step. The link must therefore
    // be changed before the signal for Connected is emitted.
    object->registerProperty("Connected").onInterface(kDeviceInterface).withGetter([state] {
        return state->link != nullptr;
    });
    object->registerProperty("ServicesResolved").onInterface(kDeviceInterface).withGetter([state] {
        return state->servicesResolved;
    });
    object->registerProperty("UUIDs").onInterface(kDeviceInterface).withGetter([state] {
        return state->uuids;
    });
    object->registerProperty("Adapter").onInterface(kDeviceInterface).withGetter([state] {
        return sdbus::ObjectPath("/org/bluez/" + state->adapterName);
    });
    object->registerProperty("Paired").onInterface(kDeviceInterface).withGetter([] { return false; });
    // Methods and properties have to be registered before this call, which is what puts the object
    // on the bus.
    object->finishRegistration();
    device.object = std::move(object);
}

// Each path either answers the result once or parks it in heldConnects. The order of the checks
// decides which error a client sees: an adapter without power comes before a running Connect, and
// that before the plain success of a connected device.
void FakeBluez::Impl::connect(const std::string& id, sdbus::Result<>&& result) {
    FakeDevice* state = find(id);
    if (state == nullptr) {
        result.returnError(sdbus::Error("org.freedesktop.DBus.Error.UnknownObject", "Device removed"));
        return;
    }
    // Counted before the checks, so refused attempts count too, but not one for a device that is
    // already gone.
    ++connects[id];
    if (!adapterPowered(adapter(state->adapterName))) {
        result.returnError(sdbus::Error("org.bluez.Error.NotReady", "Resource Not Ready"));
        return;
    }
    // dev_connect: another Connect of the device runs.
    if (!state->heldConnects.empty()) {
        result.returnError(sdbus::Error("org.bluez.Error.InProgress", "In Progress"));
        return;
    }
    // dev_connect: a connected LE device answers plain success.
    if (state->link != nullptr) {
        result.returnResults();
        return;
    }
    // The parked result also marks the device as busy: the next Connect finds heldConnects filled
    // and gets InProgress.
    if (state->holdConnects) {
        state->heldConnects.push_back(std::move(result));
        return;
    }
    bringUp(id, result);
}

// The device must exist, as the lookup is not checked here; connect and releaseConnects both make
// sure of it first.
void FakeBluez::Impl::bringUp(const std::string& id, sdbus::Result<>& result) {
    FakeDevice& state = *find(id);
    const auto planned = vanish.find(id);
    const Vanish when = planned == vanish.end() ? Vanish::Never : planned->second;
    // One attempt uses up the plan, even an attempt that fails further down. The value was copied
    // out before, since erasing ends the iterator.
    vanish.erase(id);
    if (when == Vanish::BeforeConnectAnswers) {
        // The state reference must not be used after this; the answer needs nothing but the
        // result.
        removeDevice(id);
        result.returnError(failed("Software caused connection abort"));
        return;
    }
    // Counts down per attempt: with 2, two calls fail and the third goes on to open the link.
    if (state.failConnects > 0) {
        --state.failConnects;
        result.returnError(failed(kConnectionAborted));
        return;
    }
    const DeviceHandle link = simulated().openDevice(id.c_str(), fakeLinkCallback);
    if (link == nullptr) {
        result.returnError(failed(kConnectionAborted));
        return;
    }
    // Set ahead of the signal, because the Connected getter reads the link.
    state.link = link;
    emitChanged(*state.object, kDeviceInterface, {"Connected"});
    result.returnResults();
    // Like BlueZ, Connect answers once the link is up; the services are resolved after.
    post([this, id, when] {
        // Time has passed since the answer, so the device is looked up afresh by id:
        // resolveServices does nothing if the device or its link has gone meanwhile.
        if (when == Vanish::BeforeServicesResolve) {
            removeDevice(id);
        } else {
            resolveServices(id);
        }
    });
}

void FakeBluez::Impl::releaseConnects(const std::string& id, bool succeed) {
    FakeDevice* state = find(id);
    if (state == nullptr) return;
    // Cleared first, so that a Connect arriving from now on is no longer parked.
    state->holdConnects = false;
    // The results are taken out of the device before any is answered, because bringUp may remove
    // the device, and its own list with it.
    std::vector<sdbus::Result<>> held = std::move(state->heldConnects);
    state->heldConnects.clear();
    for (sdbus::Result<>& result : held) {
        // Looked up anew for each result, as the state pointer may no longer be good after a
        // bringUp.
        if (succeed && find(id) != nullptr && find(id)->link == nullptr) {
            bringUp(id, result);
        } else {
            result.returnError(failed(kConnectionAborted));
        }
    }
}

// device_request_disconnect: a Connect still running is aborted and answered Failed; a device
// without a link answers plain success.
void FakeBluez::Impl::disconnect(const std::string& id) {
    FakeDevice& state = device(id);
    ++disconnects[id];
    cancelConnects(state);
    closeLink(state);
}

void FakeBluez::Impl::cancelConnects(FakeDevice& state) {
    std::vector<sdbus::Result<>> held = std::move(state.heldConnects);
    state.heldConnects.clear();
    for (sdbus::Result<>& result : held) result.returnError(failed("Cancelled"));
}

void FakeBluez::Impl::resolveServices(const std::string& id) {
    FakeDevice* state = find(id);
    if (state == nullptr || state->link == nullptr) return;
    if (!state->services.empty()) {
        // The cached objects serve again; the sessions of the lost link are turned on again.
        subscribeSessions(*state);
        state->servicesResolved = true;
        emitChanged(*state->object, kDeviceInterface, {"ServicesResolved"});
        return;
    }
    uint16_t services[kMaxAttributes];
    uint16_t serviceCount = kMaxAttributes;
    if (simulated().listServices(state->link, services, &serviceCount) != kStatusOk) serviceCount = 0;
    state->uuids.clear();
    for (uint16_t s = 0; s < serviceCount; ++s) state->uuids.push_back(uuidText(services[s]));
    // BlueZ keeps a device's UUIDs sorted as text (device_add_uuids), not in the device's order.
    std::sort(state->uuids.begin(), state->uuids.end());
    state->servicesResolved = true;
    // gdbus sends the device's change, pending already, ahead of the objects registered after it;
    // some BlueZ versions export the objects later still.
    emitChanged(*state->object, kDeviceInterface, {"UUIDs", "ServicesResolved"});
    auto announce = [this, id] { announceGatt(id); };
    if (holdGatt) {
        heldGatt.push_back(announce);
    } else {
        post([this, announce] { post(announce); });
    }
}

void FakeBluez::Impl::releaseGattObjects() {
    // Moved out first, so the loop does not walk a list that an announcement could add to.
    // holdGatt stays as it is: later announcements are still held while it is set.
    std::vector<std::function<void()>> held = std::move(heldGatt);
    heldGatt.clear();
    for (auto& announce : held) announce();
}

void FakeBluez::Impl::announceGatt(const std::string& id) {
    FakeDevice* found = find(id);
    if (found == nullptr || found->link == nullptr || !found->services.empty()) return;
    FakeDevice& state = *found;
    uint16_t services[kMaxAttributes];
    uint16_t serviceCount = kMaxAttributes;
    if (simulated().listServices(state.link, services, &serviceCount) != kStatusOk) serviceCount = 0;
    uint16_t mtu = kDefaultMtu;
    if (simulated().readMtu(state.link, &mtu) != kStatusOk) mtu = kDefaultMtu;

    uint16_t handle = 1;
    for (uint16_t s = 0; s < serviceCount; ++s) {
        uint16_t characteristics[kMaxAttributes];
        uint16_t count = kMaxAttributes;
        if (simulated().listCharacteristics(state.link, services[s], characteristics, &count) != kStatusOk)
            count = 0;
        if (!exported(services[s])) {
            handle = skipService(state, services[s], characteristics, count, handle);
            continue;
        }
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
}

bool FakeBluez::Impl::exported(uint16_t serviceUuid) const {
    return exportClaimed || !claimedByBlueZ(serviceUuid);
}

uint16_t FakeBluez::Impl::skipService(FakeDevice& state, uint16_t serviceUuid,
                                      const uint16_t* characteristics, uint16_t count, uint16_t handle) {
    ++handle;
    for (uint16_t c = 0; c < count; ++c) {
        int properties = 0;
        if (simulated().characteristicProperties(state.link, serviceUuid, characteristics[c], &properties) !=
            kStatusOk)
            properties = 0;
        handle = static_cast<uint16_t>(handle + ((properties & kPropertyNotify) ? 3 : 2));
    }
    return handle;
}

// In the order of BlueZ's Flags; a characteristic of signedOnly offers authenticated signed
// writes in place of the other two kinds.
std::vector<std::string> FakeBluez::Impl::flagsOf(const FakeDevice& state, uint16_t charUuid,
                                                  int properties) const {
    const bool signedWrites = (properties & kPropertyWrite) && signedOnly.count({state.id, charUuid}) > 0;
    std::vector<std::string> flags;
    if (properties & kPropertyRead) flags.push_back("read");
    if ((properties & kPropertyWrite) && !signedWrites)
        flags.insert(flags.end(), {"write-without-response", "write"});
    if (properties & kPropertyNotify) flags.push_back("notify");
    if (signedWrites) flags.push_back("authenticated-signed-writes");
    return flags;
}

// Turns on what clients still hold sessions for. dropLink has cleared the subscribed marks, so the
// new link gets a subscription of its own; one that fails stays unmarked, and the session is kept.
void FakeBluez::Impl::subscribeSessions(FakeDevice& state) {
    for (auto& c : state.characteristics) {
        if (c->sessions.empty() || c->subscribed) continue;
        c->subscribed = simulated().subscribe(state.link, c->service, c->uuid, fakeNotifyCallback,
                                              reinterpret_cast<void*>(c->token)) == kStatusOk;
    }
}

uint16_t FakeBluez::Impl::addCharacteristic(FakeDevice& state, const FakeService& service, uint16_t uuid,
                                            uint16_t handle, uint16_t mtu) {
    auto characteristic = std::make_unique<FakeCharacteristic>();
    FakeCharacteristic* c = characteristic.get();
    c->service = service.uuid;
    c->uuid = uuid;
    if (simulated().characteristicProperties(state.link, service.uuid, uuid, &c->properties) != kStatusOk)
        c->properties = 0;
    c->flags = flagsOf(state, uuid, c->properties);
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
    sdbus::IObject* self = object.get();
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
        .implementedAs([this, id, path, self] {
            counted();
            startNotify(id, path, caller(*self));
        });
    object->registerMethod("StopNotify")
        .onInterface(kGattCharacteristicInterface)
        .implementedAs([this, id, path, self] {
            counted();
            stopNotify(id, path, caller(*self));
        });
    object->registerProperty("UUID")
        .onInterface(kGattCharacteristicInterface)
        .withGetter([text = uuidText(uuid)] { return text; });
    object->registerProperty("Service")
        .onInterface(kGattCharacteristicInterface)
        .withGetter([servicePath = service.path] { return sdbus::ObjectPath(servicePath); });
    object->registerProperty("Flags").onInterface(kGattCharacteristicInterface).withGetter([c] {
        return c->flags;
    });
    object->registerProperty("Value").onInterface(kGattCharacteristicInterface).withGetter([c] {
        return c->value;
    });
    object->registerProperty("Notifying").onInterface(kGattCharacteristicInterface).withGetter([c] {
        return !c->sessions.empty();
    });
    // A Get asks the simulated central now (its MTU fault shows); announcements use the MTU read at
    // connection time; without a link BlueZ gives the least MTU. BlueZ before 5.62 has no MTU.
    if (!omitMtu) {
        object->registerProperty("MTU").onInterface(kGattCharacteristicInterface).withGetter([this, c, id] {
            uint16_t now = 0;
            const auto found = devices_.find(id);
            if (found == devices_.end() || found->second->link == nullptr) return kDefaultMtu;
            if (simulated().readMtu(found->second->link, &now) == kStatusOk) return now;
            if (announcing_) return c->mtu;
            throw failed("Operation failed");
        });
    }
    object->finishRegistration();
    state.characteristics.push_back(std::move(characteristic));
    return next;
}

// The GATT objects stay, as BlueZ's cache does; the sessions stay for the next link.
void FakeBluez::Impl::dropLink(FakeDevice& state) {
    // Everything the getters read is changed before the signal goes out. The subscribed marks go
    // and the sessions stay, which is what lets subscribeSessions restore them.
    state.link = nullptr;
    state.servicesResolved = false;
    for (auto& c : state.characteristics) c->subscribed = false;
    emitChanged(*state.object, kDeviceInterface, {"ServicesResolved", "Connected"});
}

void FakeBluez::Impl::closeLink(FakeDevice& state) {
    if (state.link == nullptr) return;
    // Kept aside because dropLink clears it. The device already counts as disconnected when the
    // central closes the handle, and a second closeLink returns at once.
    const DeviceHandle link = state.link;
    dropLink(state);
    simulated().closeDevice(link);
}

void FakeBluez::Impl::removeGatt(FakeDevice& state) {
    for (auto& characteristic : state.characteristics) {
        // The entry must go before the characteristic is freed below, or byToken_ would keep a
        // dangling pointer. The removal signals likewise need the objects alive.
        byToken_.erase(characteristic->token);
        characteristic->object->emitInterfacesRemovedSignal();
    }
    for (auto& service : state.services) service->object->emitInterfacesRemovedSignal();
    state.characteristics.clear();
    state.services.clear();
}

// gatt-client.c on a Service Changed indication: unregister_service takes the characteristics'
// objects away first (unregister_characteristic frees their notify sessions), then the service's;
// export_service registers them anew. The same objects stand in for the new ones here: to a
// client they are new objects at the same paths, and nothing can call them in between.
void FakeBluez::Impl::changeService(const std::string& id, uint16_t serviceUuid) {
    FakeDevice* state = find(id);
    if (state == nullptr) return;
    const auto service = std::find_if(state->services.begin(), state->services.end(),
                                      [&](const auto& s) { return s->uuid == serviceUuid; });
    if (service == state->services.end()) return;
    std::vector<FakeCharacteristic*> renewed;
    for (auto& c : state->characteristics) {
        if (c->service != serviceUuid) continue;
        c->object->emitInterfacesRemovedSignal();
        c->sessions.clear();
        c->subscribed = false;
        // What the device notifies for the old object reaches nobody.
        byToken_.erase(c->token);
        c->token = nextToken_++;
        byToken_[c->token] = c.get();
        renewed.push_back(c.get());
    }
    (*service)->object->emitInterfacesRemovedSignal();
    (*service)->object->emitInterfacesAddedSignal();
    for (FakeCharacteristic* c : renewed) c->object->emitInterfacesAddedSignal();
}

// The reference is good until removeGatt empties the list.
FakeCharacteristic& FakeBluez::Impl::characteristic(const std::string& id, const std::string& path) {
    FakeDevice& state = device(id);
    for (auto& c : state.characteristics) {
        if (c->path == path) return *c;
    }
    throw sdbus::Error("org.freedesktop.DBus.Error.UnknownObject", "No such characteristic");
}

// For reads and writes, which need a link. StartNotify and StopNotify use characteristic instead,
// since sessions may change without one.
FakeCharacteristic& FakeBluez::Impl::connectedCharacteristic(const std::string& id, const std::string& path) {
    FakeCharacteristic& c = characteristic(id, path);
    if (device(id).link == nullptr) throw failed("Not connected");
    return c;
}

std::vector<uint8_t> FakeBluez::Impl::readValue(const std::string& id, const std::string& path) {
    FakeCharacteristic& c = connectedCharacteristic(id, path);
    if (!(c.properties & kPropertyRead))
        throw sdbus::Error("org.bluez.Error.NotPermitted", "Read not permitted");
    // 512 bytes is the longest value an attribute can have. The length goes in as the room and
    // comes back as the bytes read.
    uint8_t buffer[512];
    uint32_t length = sizeof buffer;
    if (simulated().readCharacteristic(device(id).link, c.service, c.uuid, buffer, &length) != kStatusOk)
        throw failed("Operation failed with ATT error: 0x0e");
    // BlueZ keeps what it read as the characteristic's value and says so before it answers, to
    // every client: a subscriber takes it for a notification.
    c.value.assign(buffer, buffer + length);
    emitChanged(*c.object, kGattCharacteristicInterface, {"Value"});
    return c.value;
}

void FakeBluez::Impl::writeValue(const std::string& id, const std::string& path,
                                 const std::vector<uint8_t>& value,
                                 const std::map<std::string, sdbus::Variant>& options) {
    FakeCharacteristic& c = connectedCharacteristic(id, path);
    const auto option = options.find("type");
    const std::string type = option != options.end() && option->second.containsValueOfType<std::string>()
                                 ? option->second.get<std::string>()
                                 : "";
    // characteristic_write_value: a request when asked for or, unasked, where the characteristic
    // takes one; else a command, unasked only where it takes one.
    if (type == "request" || (type.empty() && hasFlag(c, "write"))) {
        // A device refuses a request to a characteristic without the write property.
        if (!hasFlag(c, "write")) throw sdbus::Error("org.bluez.Error.NotPermitted", "Write not permitted");
        // A request longer than one PDU is a long write.
        if (simulated().writeCharacteristic(device(id).link, c.service, c.uuid, kWriteWithResponse,
                                            value.data(), static_cast<uint32_t>(value.size())) != kStatusOk)
            throw failed("Operation failed with ATT error: 0x0e");
        return;
    }
    if ((!type.empty() && type != "command") || (type.empty() && !hasFlag(c, "write-without-response")))
        throw sdbus::Error("org.bluez.Error.NotSupported", "Operation is not supported");
    writeCommand(device(id), c, value);
}

// bt_gatt_client_write_without_response: signed where the characteristic has the
// authenticated-signed-writes property and the link is not encrypted (the fake's never are; the
// signing key of a bond is taken as there). A command goes in one PDU or not at all, and a device
// drops, without a word, a command that the characteristic does not take.
void FakeBluez::Impl::writeCommand(FakeDevice& state, FakeCharacteristic& c,
                                   const std::vector<uint8_t>& value) {
    const bool signedWrite = hasFlag(c, "authenticated-signed-writes");
    const size_t header = kWriteCommandHeader + (signedWrite ? kSignatureLength : 0);
    if (value.size() + header > c.mtu) throw failed("Failed to initiate write");
    if (signedWrite) ++signedWrites[state.id];
    if (!signedWrite && !hasFlag(c, "write-without-response")) return;
    if (simulated().writeCharacteristic(state.link, c.service, c.uuid, kWriteWithoutResponse, value.data(),
                                        static_cast<uint32_t>(value.size())) != kStatusOk)
        throw failed("Operation failed with ATT error: 0x0e");
}

// One session per client. A client's session outlives a lost link: StartNotify then answers
// InProgress until the device reconnects and the session is on again.
void FakeBluez::Impl::startNotify(const std::string& id, const std::string& path, const std::string& client) {
    FakeCharacteristic& c = characteristic(id, path);
    FakeDevice& state = device(id);
    if (!(c.properties & kPropertyNotify))
        throw sdbus::Error("org.bluez.Error.NotSupported", "Operation is not supported");
    // Asking twice is no error while the link is up, and adds no second session.
    if (c.sessions.count(client)) {
        if (state.link == nullptr) throw sdbus::Error("org.bluez.Error.InProgress", "In Progress");
        return;
    }
    // The central is subscribed once for all clients; later ones share it. Without a link the
    // session is just recorded, and subscribeSessions turns it on later. A failure throws before
    // the session is stored, so none is left behind.
    if (state.link != nullptr && !c.subscribed) {
        if (simulated().subscribe(state.link, c.service, c.uuid, fakeNotifyCallback,
                                  reinterpret_cast<void*>(c.token)) != kStatusOk)
            throw failed("Operation failed with ATT error: 0x0e");
        c.subscribed = true;
    }
    c.sessions.insert(client);
    // Notifying changes with the first session alone.
    if (c.sessions.size() == 1) emitChanged(*c.object, kGattCharacteristicInterface, {"Notifying"});
    // A value planned for the device is delivered while StartNotify is still running, so a client
    // may see it before its answer. It is used once, and kept for later if there is no link.
    const auto early = earlyNotifications.find(id);
    if (early == earlyNotifications.end() || state.link == nullptr) return;
    c.value = early->second;
    earlyNotifications.erase(early);
    emitChanged(*c.object, kGattCharacteristicInterface, {"Value"});
}

void FakeBluez::Impl::stopNotify(const std::string& id, const std::string& path, const std::string& client) {
    FakeCharacteristic& c = characteristic(id, path);
    // A client can end no session but its own. The central's subscription stays on after the last
    // one; onNotification then drops what arrives, and a later StartNotify finds it ready.
    if (c.sessions.erase(client) == 0) throw failed("No notify session started");
    if (c.sessions.empty()) emitChanged(*c.object, kGattCharacteristicInterface, {"Notifying"});
}

void FakeBluez::Impl::onNotification(uintptr_t token, std::vector<uint8_t> bytes) {
    const auto found = byToken_.find(token);
    // Drops values for a removed characteristic and for one nobody listens to.
    if (found == byToken_.end() || found->second->sessions.empty()) return;
    FakeCharacteristic& c = *found->second;
    c.value = std::move(bytes);
    // One signal serves all sessions. The bytes are not compared with the old value, so a repeated
    // value is announced again.
    emitChanged(*c.object, kGattCharacteristicInterface, {"Value"});
}

}  // namespace trelvano::ble::test
