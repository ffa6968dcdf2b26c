// The fake BlueZ's life, its adapters, its device objects and its clients.
#include "fake_bluez_impl.h"

#include "bluez/object_tree.h"

#include <trelvano/ble/sim.h>

#include <algorithm>
#include <mutex>

namespace trelvano::ble::test {
namespace {

using bluez::kAdapterInterface;
using bluez::kDeviceInterface;

// The adapter that the constructor creates and the one reset() keeps; any other adapter is taken
// off the bus by a reset.
constexpr const char* kFirstAdapter = "hci0";

// The fake that the simulated central's callbacks reach.
std::mutex g_activeMutex;
// Guarded by g_activeMutex. The constructor of Impl sets it last and the destructor clears it
// first, so a callback finds either a fully built Impl or null, and on null it drops its event.
FakeBluez::Impl* g_active = nullptr;

// A D-Bus object path allows only letters, digits and '_' between its slashes, so the colons of an
// address cannot stay.
std::string pathPart(std::string address) {
    std::replace(address.begin(), address.end(), ':', '_');
    return address;
}

}  // namespace

// "hci0-C4:7F:0E:21:5A:03" gives "hci0". An id without '-' comes back whole, as find() then
// returns npos.
std::string adapterOf(const std::string& deviceId) { return deviceId.substr(0, deviceId.find('-')); }

// Without a name, BlueZ gives its address with '-' as Alias.
std::string aliasOf(const FakeDevice& device) {
    if (!device.name.empty()) return device.name;
    std::string alias = device.address;
    std::replace(alias.begin(), alias.end(), ':', '-');
    return alias;
}

// Only status 0 counts as a dropped link. The work is posted because the device table belongs to
// the bus loop, and the lock is held across the post so that the destructor cannot get past
// clearing g_active while impl is in use here.
void fakeLinkCallback(DeviceHandle link, uint8_t status) {
    if (status != 0) return;
    std::lock_guard<std::mutex> lock(g_activeMutex);
    if (g_active != nullptr) g_active->post([impl = g_active, link] { impl->onLinkDropped(link); });
}

// The bytes are copied at once, as the posted task runs after this call has returned. The context
// is no pointer to follow but a number, handed on as the token by which onNotification finds its
// subscription.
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

// Impl::reset() also empties the set of forgotten ids, so the sync that follows gives every device
// of the simulated world a fresh object, including those a test had made BlueZ forget.
void FakeBluez::reset() {
    impl_->run([&] { impl_->reset(); });
    syncDevices();
}

// The simulated scan runs on the calling thread, and only its result enters the loop. count goes
// in as the room in records (1024) and comes back as the number filled, to which the vector is cut
// before reportHeard sees it.
void FakeBluez::discover(std::chrono::milliseconds limit) {
    std::vector<ScanRecord> records(1024);
    int count = static_cast<int>(records.size());
    sim::simulatedCentral().enumerateDevices(static_cast<int>(limit.count()), "", records.data(), &count);
    records.resize(static_cast<size_t>(count));
    impl_->run([&] { impl_->reportHeard(records); });
}

// A task may post another while it runs, as removeDevice does, so one empty run is not enough. If
// the count was 5 before the run and 6 after it, the loop goes round again; it ends once a run
// passes with no new post.
void FakeBluez::flush() {
    uint64_t posted = 0;
    do {
        posted = postedTasks_;
        impl_->run([] {});
    } while (postedTasks_ != posted);
}

void FakeBluez::radioSwitched() {
    impl_->run([&] { impl_->emitPowered(); });
}

void FakeBluez::addAdapter(const std::string& name) {
    impl_->run([&] { impl_->ensureAdapter(name); });
}

void FakeBluez::setAdapterPowered(const std::string& name, bool powered) {
    impl_->run([&] { impl_->setAdapterPowered(name, powered); });
}

void FakeBluez::vanishOnConnect(const std::string& deviceId, Vanish when) {
    impl_->run([&] { impl_->vanish[deviceId] = when; });
}

// The id goes into the set first, because syncDevices treats a forgotten id as gone and removes
// its object. While the id stays in the set, later syncs do not add the device back.
void FakeBluez::forget(const std::string& deviceId) {
    impl_->run([&] { impl_->forgotten.insert(deviceId); });
    syncDevices();
}

void FakeBluez::nameLater(const std::string& deviceId) {
    impl_->run([&] { impl_->namesLater.insert(deviceId); });
}

void FakeBluez::refuseDiscoveryFilter(bool refuse) {
    impl_->run([&] { impl_->refuseFilter = refuse; });
}

// The flag lives in the device's own state: an unknown id is silently ignored, and removing the
// device, as reset() does, loses the hold.
void FakeBluez::holdConnects(const std::string& deviceId) {
    impl_->run([&] {
        if (FakeDevice* device = impl_->find(deviceId)) device->holdConnects = true;
    });
}

void FakeBluez::releaseConnects(const std::string& deviceId, bool succeed) {
    impl_->run([&] { impl_->releaseConnects(deviceId, succeed); });
}

// The lambda writes to a local through a reference, which relies on run() finishing the task
// before it returns. All the getters here work this way. An unknown device counts as 0.
int FakeBluez::heldConnects(const std::string& deviceId) const {
    int held = 0;
    impl_->run([&] {
        if (FakeDevice* device = impl_->find(deviceId)) held = static_cast<int>(device->heldConnects.size());
    });
    return held;
}

void FakeBluez::failConnects(const std::string& deviceId, int times) {
    impl_->run([&] {
        if (FakeDevice* device = impl_->find(deviceId)) device->failConnects = times;
    });
}

// Only sets the flag. Objects already waiting in heldGatt stay there until releaseGattObjects().
void FakeBluez::holdGattObjects(bool hold) {
    impl_->run([&] { impl_->holdGatt = hold; });
}

bool FakeBluez::gattObjectsHeld() const {
    bool held = false;
    impl_->run([&] { held = !impl_->heldGatt.empty(); });
    return held;
}

void FakeBluez::releaseGattObjects() {
    impl_->run([&] { impl_->releaseGattObjects(); });
}

void FakeBluez::notifyBeforeStartNotifyAnswers(const std::string& deviceId, std::vector<uint8_t> bytes) {
    impl_->run([&] { impl_->earlyNotifications[deviceId] = bytes; });
}

void FakeBluez::changeService(const std::string& deviceId, uint16_t serviceUuid) {
    impl_->run([&] { impl_->changeService(deviceId, serviceUuid); });
}

void FakeBluez::stallReads(bool stall) {
    impl_->run([&] { impl_->stallReads = stall; });
}

int FakeBluez::stalledReads() const {
    int count = 0;
    impl_->run([&] { count = impl_->stalledReadCount(); });
    return count;
}

// The order is what clients see of a daemon restart: the service name goes first, then the old
// objects, and the name returns only when the new objects stand. Claiming it earlier would let a
// client list a half-filled tree. Settings and call counts are lost too, through reset().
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

void FakeBluez::exportClaimedServices(bool exportThem) {
    impl_->run([&] { impl_->exportClaimed = exportThem; });
}

void FakeBluez::omitMtuProperty(bool omit) {
    impl_->run([&] { impl_->omitMtu = omit; });
}

void FakeBluez::signedWritesOnly(const std::string& deviceId, uint16_t charUuid) {
    impl_->run([&] { impl_->signedOnly.insert({deviceId, charUuid}); });
}

int FakeBluez::signedWrites(const std::string& deviceId) const {
    int writes = 0;
    impl_->run([&] { writes = impl_->signedWrites[deviceId]; });
    return writes;
}

void FakeBluez::setFullName(const std::string& deviceId, const std::string& name) {
    impl_->run([&] { impl_->fullNames[deviceId] = name; });
}

std::map<std::string, std::string> FakeBluez::discoveryFilter() const {
    std::map<std::string, std::string> filter;
    impl_->run([&] { filter = impl_->filter; });
    return filter;
}

// Counts are kept by id outside the device's state, so they outlive the device's removal and add
// up until reset(). The exit test relies on this when it expects the disconnect count to equal the
// number of the run. An id never counted reads 0.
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

// 0 means either that no client is subscribed or that the characteristic is not there at all; the
// two are not told apart.
int FakeBluez::notifySessions(const std::string& deviceId, uint16_t serviceUuid, uint16_t charUuid) const {
    int sessions = 0;
    impl_->run([&] {
        if (FakeCharacteristic* c = impl_->findCharacteristic(deviceId, serviceUuid, charUuid))
            sessions = static_cast<int>(c->sessions.size());
    });
    return sessions;
}

std::string FakeBluez::adapterPath(const std::string& deviceId) {
    return "/org/bluez/" + adapterOf(deviceId);
}

// "hci0-C4:7F:0E:21:5A:03" becomes "/org/bluez/hci0/dev_C4_7F_0E_21_5A_03". The adapter part must
// match the path that ensureAdapter() builds for the same name.
std::string FakeBluez::devicePath(const std::string& deviceId) {
    return adapterPath(deviceId) + "/dev_" + pathPart(deviceId.substr(deviceId.find('-') + 1));
}

// Empty when the device or the characteristic does not exist at the moment of the call.
std::string FakeBluez::characteristicPath(const std::string& deviceId, uint16_t serviceUuid,
                                          uint16_t charUuid) const {
    std::string path;
    impl_->run([&] {
        if (FakeCharacteristic* c = impl_->findCharacteristic(deviceId, serviceUuid, charUuid))
            path = c->path;
    });
    return path;
}

// The service name is requested last in the task, so a client that sees it appear finds the root
// and the first adapter already in place.
FakeBluez::Impl::Impl(FakeBluez& owner, const std::string& busAddress) : owner_(owner) {
    loop_ = std::make_unique<bluez::BusLoop>(sdbus::createSessionBusConnectionWithAddress(busAddress));
    run([this] {
        createRoot();
        ensureAdapter(kFirstAdapter);
        loop_->connection().addMatch(
            "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
            "member='NameOwnerChanged'",
            [this](sdbus::Message& message) {
                std::string name, oldOwner, newOwner;
                message >> name >> oldOwner >> newOwner;
                // Names that start with ':' are the unique names of connections, and an empty new
                // owner means that the connection has closed. This catches clients that end
                // without stopping their discovery or notifications.
                if (!name.empty() && name[0] == ':' && newOwner.empty()) onClientGone(name);
            },
            sdbus::floating_slot);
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
    // Everything here hangs on the loop's connection, so it must go before loop_ does. Replies
    // still owed are dropped ahead of the objects whose methods they belong to.
    const auto destroyAll = [this] {
        stalled_.clear();
        for (auto& [id, device] : devices_) device->heldConnects.clear();
        heldGatt.clear();
        devices_.clear();
        retired_.clear();
        adapters_.clear();
        root_.reset();
    };
    // If the loop does not run the task, it is stopped first, and the same teardown then runs on
    // this thread with no loop working beside it.
    if (!loop_->run(destroyAll)) {
        loop_->stop();
        destroyAll();
    }
}

void FakeBluez::Impl::run(const std::function<void()>& task) { loop_->run(task); }

// Counted before it is queued: were the count raised afterwards, flush() could compare two equal
// counts while a task was already waiting.
bool FakeBluez::Impl::post(std::function<void()> task) {
    ++owner_.postedTasks_;
    return loop_->post(std::move(task));
}

void FakeBluez::Impl::ownName(bool own) {
    if (own) {
        loop_->connection().requestName(bluez::kBluezService);
    } else {
        loop_->connection().releaseName(bluez::kBluezService);
    }
}

int FakeBluez::Impl::stalledReadCount() const { return static_cast<int>(stalled_.size()); }

// The unique bus name of the client whose call is being handled, the same form that onClientGone()
// receives, so both can serve as one key. Outside a method call there is no message and the result
// is empty.
std::string FakeBluez::Impl::caller(sdbus::IObject& object) {
    const sdbus::Message* message = object.getCurrentlyProcessedMessage();
    return message == nullptr ? "" : message->getSender();
}

// The object manager at "/" answers GetManagedObjects for all objects below it, and
// announceDevice() sends its signals from here.
void FakeBluez::Impl::createRoot() {
    root_ = sdbus::createObject(loop_->connection(), "/");
    root_->addObjectManager();
}

// Does nothing for an adapter that exists. The name must contain a digit, as substr() throws
// without one; the number ends the made-up address, padded to two places, so hci1 ends in 01 and
// hci12 in 12.
void FakeBluez::Impl::ensureAdapter(const std::string& name) {
    if (adapters_.count(name)) return;
    auto state = std::make_unique<FakeAdapter>();
    // The getters below keep this raw pointer. It stays valid when the unique_ptr moves into
    // adapters_, since the FakeAdapter itself does not move.
    FakeAdapter* adapter = state.get();
    adapter->name = name;
    adapter->path = "/org/bluez/" + name;
    const std::string number = name.substr(name.find_first_of("0123456789"));
    adapter->address = "00:1A:7D:DA:71:" + std::string(number.size() < 2 ? "0" : "") + number;
    adapter->object = sdbus::createObject(loop_->connection(), adapter->path);
    registerAdapterMethods(*adapter);
    sdbus::IObject& object = *adapter->object;
    object.registerProperty("Address").onInterface(kAdapterInterface).withGetter([adapter] {
        return adapter->address;
    });
    object.registerProperty("Powered").onInterface(kAdapterInterface).withGetter([this, adapter] {
        return adapterPowered(*adapter);
    });
    object.registerProperty("Discovering").onInterface(kAdapterInterface).withGetter([adapter] {
        return !adapter->discovering.empty();
    });
    object.registerProperty("Roles").onInterface(kAdapterInterface).withGetter([] {
        return sim::simulatedCentral().isLowEnergySupported()
                   ? std::vector<std::string>{"central", "peripheral"}
                   : std::vector<std::string>{};
    });
    object.registerProperty("Version").onInterface(kAdapterInterface).withGetter([this] {
        if (!reportVersion)
            throw sdbus::Error("org.freedesktop.DBus.Error.UnknownProperty", "No such property");
        return sim::simulatedCentral().controllerVersion();
    });
    object.finishRegistration();
    object.emitInterfacesAddedSignal();
    adapters_[name] = std::move(state);
}

FakeAdapter& FakeBluez::Impl::adapter(const std::string& name) {
    ensureAdapter(name);
    return *adapters_.at(name);
}

// Both switches must be on: the adapter's own and the simulated radio, which all adapters share.
// Powering an adapter on while the radio is off therefore still reads as off.
bool FakeBluez::Impl::adapterPowered(const FakeAdapter& adapter) const {
    return adapter.powered && sim::simulatedCentral().isRadioOn();
}

void FakeBluez::Impl::setAdapterPowered(const std::string& name, bool powered) {
    FakeAdapter& target = adapter(name);
    target.powered = powered;
    emitChanged(*target.object, kAdapterInterface, {"Powered"});
    if (powered) return;
    // Powered off, the adapter's links end and its discovery with them.
    for (auto& [id, device] : devices_) {
        if (device->adapterName == name) closeLink(*device);
    }
    endAllDiscoveries(target);
}

void FakeBluez::Impl::endAllDiscoveries(FakeAdapter& adapter) {
    // Iterates over a copy, so that endDiscoveryOf() may take clients out of the adapter's set
    // during the loop.
    const std::set<std::string> clients = adapter.discovering;
    for (const std::string& client : clients) endDiscoveryOf(adapter, client);
}

void FakeBluez::Impl::emitPowered() {
    for (auto& [name, adapter] : adapters_) {
        emitChanged(*adapter->object, kAdapterInterface, {"Powered"});
        if (!adapterPowered(*adapter)) endAllDiscoveries(*adapter);
    }
}

// Drops the client's filters, discoveries and notify sessions but leaves links alone, which is why
// a process that ends through _exit leaves its link up.
void FakeBluez::Impl::onClientGone(const std::string& client) {
    for (auto& [name, adapter] : adapters_) {
        adapter->filters.erase(client);
        if (adapter->discovering.count(client)) endDiscoveryOf(*adapter, client);
    }
    for (auto& [id, device] : devices_) {
        for (auto& c : device->characteristics) {
            // Notifying changes only when the last session goes. With clients A and B subscribed,
            // A's end sends no signal and B's does; a characteristic the client never subscribed
            // to sends none either.
            if (c->sessions.erase(client) > 0 && c->sessions.empty())
                emitChanged(*c->object, bluez::kGattCharacteristicInterface, {"Notifying"});
        }
    }
}

void FakeBluez::Impl::syncDevices(const std::vector<std::string>& ids) {
    // Collected first, because removeDevice() erases from devices_ and would invalidate the loop
    // over it.
    std::vector<std::string> gone;
    for (const auto& [id, device] : devices_) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end() || forgotten.count(id)) gone.push_back(id);
    }
    for (const std::string& id : gone) removeDevice(id);
    for (const std::string& id : ids) {
        // Added unheard and without a name, so the announcement carries neither Name nor RSSI
        // until a scan reports the device.
        if (!devices_.count(id) && !forgotten.count(id)) addDevice(id, "", 0, false);
    }
}

void FakeBluez::Impl::reset() {
    // Reads still held get an error, so that their callers do not wait for a reply that will not
    // come.
    for (auto& read : stalled_) read.returnError(sdbus::Error("org.bluez.Error.Failed", "Reset"));
    stalled_.clear();
    releaseGattObjects();
    std::vector<std::string> ids;
    for (const auto& [id, device] : devices_) ids.push_back(id);
    for (const std::string& id : ids) removeDevice(id);
    for (auto adapter = adapters_.begin(); adapter != adapters_.end();) {
        if (adapter->first == kFirstAdapter) {
            adapter->second->filters.clear();
            adapter->second->discovering.clear();
            adapter->second->powered = true;
            ++adapter;
        } else {
            adapter->second->object->emitInterfacesRemovedSignal();
            adapter = adapters_.erase(adapter);
        }
    }
    vanish.clear();
    forgotten.clear();
    namesLater.clear();
    earlyNotifications.clear();
    stallReads = false;
    reportVersion = true;
    refuseFilter = false;
    holdGatt = false;
    exportClaimed = false;
    omitMtu = false;
    signedOnly.clear();
    signedWrites.clear();
    fullNames.clear();
    filter.clear();
    connects.clear();
    disconnects.clear();
}

void FakeBluez::Impl::addDevice(const std::string& id, const std::string& name, int16_t rssi, bool heard) {
    const size_t dash = id.find('-');
    if (dash == std::string::npos) return;
    auto device = std::make_unique<FakeDevice>();
    device->id = id;
    device->address = id.substr(dash + 1);
    device->adapterName = id.substr(0, dash);
    device->path = FakeBluez::devicePath(id);
    device->name = name;
    device->rssi = rssi;
    device->heard = heard;
    // Called for its effect: it creates the adapter if needed, and announceDevice() looks it up
    // with at(), which throws when it is missing.
    adapter(device->adapterName);
    registerDevice(*device);
    announceDevice(*device);
    devices_[id] = std::move(device);
}

// Built by hand, as BlueZ leaves out a name it does not know and an RSSI of none.
void FakeBluez::Impl::announceDevice(FakeDevice& device) {
    std::map<std::string, sdbus::Variant> properties{
        {"Address", device.address},
        {"AddressType", std::string("public")},
        {"Alias", aliasOf(device)},
        {"Adapter", sdbus::ObjectPath(adapters_.at(device.adapterName)->path)},
        {"Connected", device.link != nullptr},
        {"ServicesResolved", device.servicesResolved},
        {"Paired", false},
        {"UUIDs", device.uuids},
    };
    if (!device.name.empty()) properties["Name"] = device.name;
    if (device.heard) properties["RSSI"] = device.rssi;
    auto signal = root_->createSignal(bluez::kObjectManagerInterface, "InterfacesAdded");
    signal << sdbus::ObjectPath(device.path)
           << std::map<std::string, std::map<std::string, sdbus::Variant>>{{kDeviceInterface, properties}};
    root_->emitSignal(signal);
}

// Taken apart from the inside out: the link, the Connect calls still waiting (answered with an
// error), the GATT objects and last the device's own interfaces. An unknown id is ignored.
void FakeBluez::Impl::removeDevice(const std::string& id) {
    const auto found = devices_.find(id);
    if (found == devices_.end()) return;
    FakeDevice& device = *found->second;
    closeLink(device);
    for (auto& held : device.heldConnects)
        held.returnError(sdbus::Error("org.bluez.Error.Failed", "Removed"));
    device.heldConnects.clear();
    removeGatt(device);
    device.object->emitInterfacesRemovedSignal();
    // Gone from the bus now; destroyed later, as this may run inside one of its own methods.
    retired_.push_back(std::move(found->second));
    devices_.erase(found);
    post([this] { retired_.clear(); });
}

FakeDevice* FakeBluez::Impl::find(const std::string& id) {
    const auto found = devices_.find(id);
    return found == devices_.end() ? nullptr : found->second.get();
}

// For use inside D-Bus methods: the thrown error becomes the reply to the caller. Code that can go
// on without the device uses find(), which returns null.
FakeDevice& FakeBluez::Impl::device(const std::string& id) {
    FakeDevice* found = find(id);
    if (found == nullptr) throw sdbus::Error("org.freedesktop.DBus.Error.UnknownObject", "Device removed");
    return *found;
}

FakeCharacteristic* FakeBluez::Impl::findCharacteristic(const std::string& id, uint16_t serviceUuid,
                                                        uint16_t charUuid) {
    FakeDevice* found = find(id);
    if (found == nullptr) return nullptr;
    for (auto& c : found->characteristics) {
        if (c->service == serviceUuid && c->uuid == charUuid) return c.get();
    }
    return nullptr;
}

// Runs some time after the drop was reported. If the device was removed or given another link
// meanwhile, no entry matches and nothing happens.
void FakeBluez::Impl::onLinkDropped(DeviceHandle link) {
    for (auto& [id, device] : devices_) {
        if (device->link == link) dropLink(*device);
    }
}

// Only names are passed; the values are read through the registered getters as the signal is
// built. The state must therefore be changed before this call, as setAdapterPowered() does.
void FakeBluez::Impl::emitChanged(sdbus::IObject& object, const char* interface,
                                  const std::vector<std::string>& names) {
    object.emitPropertiesChangedSignal(interface, names);
}

}  // namespace trelvano::ble::test
