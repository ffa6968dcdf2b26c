// Set-up, BlueZ's signals, the controller queries, connections and the process's end.
#include "bluez/bluez_central.h"

#include "bluez/controller_info.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace trelvano::ble::bluez {
namespace {

using namespace std::chrono_literals;

constexpr const char* kBusAddressVariable = "TRELVANO_BLUEZ_BUS_ADDRESS";
constexpr const char* kAdapterVariable = "TRELVANO_BLUEZ_ADAPTER";
constexpr const char* kInProgress = "org.bluez.Error.InProgress";
constexpr const char* kFailed = "org.bluez.Error.Failed";
constexpr auto kSetupTimeout = 5s;
constexpr auto kQueryTimeout = 5s;
constexpr auto kSettleAfterFailedPing = 200ms;
// A Connect is answered by BlueZ itself once the link is up or the controller gave up (some 20 s
// for LE); the bus's own timeout only guards against a BlueZ that never answers.
constexpr auto kConnectCallTimeout = 90s;
// BlueZ answers InProgress while another Connect of the device runs and says nothing when that one
// fails: the Connect is asked again this often until the link is up.
constexpr auto kInProgressRetry = 250ms;
// A service in UUIDs whose object has not come by then is taken for one that a profile of BlueZ's
// own claims, beyond those known to be claimed (which are never waited for): it is listed without
// characteristics.
constexpr auto kWholeTableGrace = 2s;
constexpr auto kDisconnectTimeout = 10s;
constexpr auto kExitDisconnectTimeout = 2s;
constexpr uintptr_t kHandleStep = 0x10;

std::unique_ptr<sdbus::IConnection> openBus() {
    const char* address = std::getenv(kBusAddressVariable);
    if (address != nullptr && *address != '\0') return sdbus::createSessionBusConnectionWithAddress(address);
    return sdbus::createSystemBusConnection();
}

// Read at each use, like the choice of adapter itself, which follows adapters powered on and off.
std::string preferredAdapter() {
    const char* name = std::getenv(kAdapterVariable);
    return name == nullptr ? "" : name;
}

}  // namespace

BluezCentral::BluezCentral() {
    std::unique_ptr<sdbus::IConnection> connection;
    try {
        connection = openBus();
    } catch (const sdbus::Error& error) {
        std::fprintf(stderr, "BlueZ: no D-Bus connection: %s\n", error.getMessage().c_str());
        lost_ = true;
        return;
    }
    loop_ = std::make_unique<BusLoop>(std::move(connection), [this] { onBusLost(); });
    loop_->run([this] { subscribeSignals(); });
    loop_->call(
        kBluezService, "/", kObjectManagerInterface, "GetManagedObjects", {},
        [this](sdbus::MethodReply& reply) { loadObjects(reply); }, kSetupTimeout);
}

bool BluezCentral::usable() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return loop_ && !lost_ && !shuttingDown_;
}

void BluezCentral::waitForTreeLocked(std::unique_lock<std::mutex>& lock) {
    changed_.wait_for(lock, kSetupTimeout, [this] { return reloadsPending_ == 0 || lost_ || shuttingDown_; });
}

std::string BluezCentral::defaultAdapter() {
    std::unique_lock<std::mutex> lock(mutex_);
    waitForTreeLocked(lock);
    return tree_.defaultAdapter(preferredAdapter());
}

void BluezCentral::subscribeSignals() {
    sdbus::IConnection& bus = loop_->connection();
    bus.addMatch(
        "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.ObjectManager',"
        "member='InterfacesAdded'",
        [this](sdbus::Message& message) { onInterfacesAdded(message); }, sdbus::floating_slot);
    bus.addMatch(
        "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.ObjectManager',"
        "member='InterfacesRemoved'",
        [this](sdbus::Message& message) { onInterfacesRemoved(message); }, sdbus::floating_slot);
    bus.addMatch(
        "type='signal',sender='org.bluez',interface='org.freedesktop.DBus.Properties',"
        "member='PropertiesChanged',path_namespace='/org/bluez'",
        [this](sdbus::Message& message) { onPropertiesChanged(message); }, sdbus::floating_slot);
    bus.addMatch(
        "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
        "member='NameOwnerChanged',arg0='org.bluez'",
        [this](sdbus::Message& message) { onNameOwnerChanged(message); }, sdbus::floating_slot);
}

void BluezCentral::loadObjects(sdbus::MethodReply& reply) {
    ManagedObjects objects;
    reply >> objects;
    std::lock_guard<std::mutex> lock(mutex_);
    tree_.clear();
    for (const auto& [path, interfaces] : objects) tree_.add(path, interfaces);
    objectsGoneLocked();
}

void BluezCentral::reloadObjects() {
    loop_->send(
        kBluezService, "/", kObjectManagerInterface, "GetManagedObjects", {},
        [this](sdbus::MethodReply& reply, const CallError* error) {
            try {
                if (error == nullptr) loadObjects(reply);
            } catch (const sdbus::Error&) {
            }
            std::lock_guard<std::mutex> lock(mutex_);
            --reloadsPending_;
            changed_.notify_all();
        },
        kSetupTimeout);
}

// Signals that do not parse are ignored: they come from a BlueZ this backend does not know.
void BluezCentral::onInterfacesAdded(sdbus::Message& message) {
    try {
        sdbus::ObjectPath path;
        InterfaceMap interfaces;
        message >> path >> interfaces;
        bool restart = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            applyLocked(tree_.add(path, interfaces));
            restart = interfaces.count(kGattCharacteristicInterface) && restartLapsedLocked(path);
        }
        if (restart) restartNotify(path);
    } catch (const sdbus::Error&) {
    }
}

void BluezCentral::onInterfacesRemoved(sdbus::Message& message) {
    try {
        sdbus::ObjectPath path;
        std::vector<std::string> interfaces;
        message >> path >> interfaces;
        std::lock_guard<std::mutex> lock(mutex_);
        applyLocked(tree_.remove(path, interfaces));
        objectsGoneLocked();
    } catch (const sdbus::Error&) {
    }
}

void BluezCentral::onPropertiesChanged(sdbus::Message& message) {
    try {
        std::string interface;
        PropertyMap changed;
        std::vector<std::string> invalidated;
        message >> interface >> changed >> invalidated;
        std::lock_guard<std::mutex> lock(mutex_);
        applyLocked(tree_.change(message.getPath(), interface, changed, invalidated));
    } catch (const sdbus::Error&) {
    }
}

void BluezCentral::onNameOwnerChanged(sdbus::Message& message) {
    try {
        std::string name, oldOwner, newOwner;
        message >> name >> oldOwner >> newOwner;
        if (name != kBluezService) return;
        {
            // BlueZ went away or was replaced: its objects are gone with it.
            std::lock_guard<std::mutex> lock(mutex_);
            tree_.clear();
            if (!newOwner.empty()) ++reloadsPending_;
            objectsGoneLocked();
        }
        if (!newOwner.empty()) reloadObjects();
    } catch (const sdbus::Error&) {
    }
}

void BluezCentral::onBusLost() {
    std::lock_guard<std::mutex> lock(mutex_);
    lost_ = true;
    tree_.clear();
    objectsGoneLocked();
}

void BluezCentral::applyLocked(TreeChange change) {
    if (!change.advertised.empty() && discovery_ != nullptr) noteSightingLocked(change.advertised);
    if (!change.renamed.empty() && discovery_ != nullptr) noteRenameLocked(change.renamed);
    if (!change.characteristic.empty()) {
        auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(change.value));
        if (readsInFlight_.count(change.characteristic)) {
            heldDuringRead_[change.characteristic].push_back(bytes);
        } else {
            deliverLocked(change.characteristic, bytes);
        }
    }
    dropDeadLinksLocked();
    changed_.notify_all();
}

void BluezCentral::objectsGoneLocked() {
    // A device object that went may come back with its drop count anew, so the links this
    // process brought up are checked against the tree now; otherwise a drop marks them.
    for (auto own = broughtUp_.begin(); own != broughtUp_.end();) {
        own = broughtUpLocked(own->first) ? std::next(own) : broughtUp_.erase(own);
    }
    dropDeadLinksLocked();
    forgetEndedSessionsLocked();
    changed_.notify_all();
}

void BluezCentral::forgetEndedSessionsLocked() {
    for (auto session = notifySessions_.begin(); session != notifySessions_.end();) {
        session = tree_.characteristicAt(session->first) == nullptr ? notifySessions_.erase(session)
                                                                    : std::next(session);
    }
    for (auto& [handle, link] : links_) {
        for (auto& [path, subscription] : link.subscriptions) {
            if (!subscription.pending && tree_.characteristicAt(path) == nullptr) subscription.lapsed = true;
        }
    }
}

void BluezCentral::deliverLocked(const std::string& path, const Bytes& bytes) {
    for (auto& [handle, link] : links_) {
        if (!link.up) continue;
        const auto found = link.subscriptions.find(path);
        if (found == link.subscriptions.end()) continue;
        Subscription& subscription = found->second;
        if (subscription.pending) {
            subscription.held.push_back(bytes);
        } else {
            postNotificationLocked(handle, subscription, bytes);
        }
    }
}

void BluezCentral::finishReadLocked(const std::string& path, const std::vector<uint8_t>* value) {
    std::vector<Bytes>& held = heldDuringRead_[path];
    if (value != nullptr) {
        const auto echo =
            std::find_if(held.begin(), held.end(), [value](const Bytes& bytes) { return *bytes == *value; });
        if (echo != held.end()) held.erase(echo);
    }
    if (--readsInFlight_[path] > 0) return;
    const std::vector<Bytes> changes = std::move(held);
    readsInFlight_.erase(path);
    heldDuringRead_.erase(path);
    for (const Bytes& bytes : changes) deliverLocked(path, bytes);
}

void BluezCentral::postNotificationLocked(uintptr_t handle, const Subscription& subscription,
                                          const Bytes& bytes) {
    callbacks_.postNotification(handle,
                                [callback = subscription.callback, context = subscription.context, bytes] {
                                    callback(context, bytes->data(), static_cast<uint32_t>(bytes->size()));
                                });
}

void BluezCentral::dropDeadLinksLocked() {
    for (auto& [handle, link] : links_) {
        if (!link.up) continue;
        const DeviceObject* device = tree_.deviceAt(link.device);
        if (device != nullptr && device->connected && !lost_) continue;
        // The link is down; what it held back for subscriptions whose StartNotify had not answered
        // goes with it, and so do the notifications still queued: the callback does not hear of
        // a device after it went. A host whose callback takes its time thus has no backlog of
        // a lost device to work through while it ends.
        link.up = false;
        for (auto& [path, subscription] : link.subscriptions) subscription.held.clear();
        callbacks_.dropNotifications(handle);
        postStatusLocked(handle, link, 0);
    }
}

void BluezCentral::postStatusLocked(uintptr_t handle, const Link& link, uint8_t status) {
    if (link.callback == nullptr) return;
    auto* device = reinterpret_cast<DeviceHandle>(handle);
    if (status == 1) {
        callbacks_.postConnectionChange(handle, [callback = link.callback, device] { callback(device, 1); });
    } else {
        callbacks_.postConnectionChange(handle,
                                        [callback = link.callback, device, reported = link.downReported] {
                                            if (!reported->exchange(true)) callback(device, 0);
                                        });
    }
}

template <typename T>
std::optional<T> BluezCentral::getProperty(const std::string& path, const char* interface, const char* name) {
    if (!usable()) return std::nullopt;
    std::optional<T> value;
    loop_->call(
        kBluezService, path, kPropertiesInterface, "Get",
        [&](sdbus::MethodCall& call) { call << std::string(interface) << std::string(name); },
        [&](sdbus::MethodReply& reply) {
            sdbus::Variant variant;
            reply >> variant;
            if (variant.containsValueOfType<T>()) value = variant.get<T>();
        },
        kQueryTimeout);
    return value;
}

template std::optional<uint16_t> BluezCentral::getProperty<uint16_t>(const std::string&, const char*,
                                                                     const char*);

bool BluezCentral::isRadioOn() {
    const std::string adapter = defaultAdapter();
    if (adapter.empty()) return false;
    return getProperty<bool>(adapter, kAdapterInterface, "Powered").value_or(false);
}

std::optional<ControllerInfo> BluezCentral::kernelControllerInfo(std::string& adapterPath) {
    std::string address;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        waitForTreeLocked(lock);
        adapterPath = tree_.defaultAdapter(preferredAdapter());
        if (const AdapterObject* adapter = tree_.adapter(adapterPath)) address = adapter->address;
    }
    if (adapterPath.empty()) return std::nullopt;
    return readControllerInfo(address);
}

uint8_t BluezCentral::controllerVersion() {
    std::string adapter;
    if (const auto info = kernelControllerInfo(adapter)) return info->version;
    if (adapter.empty()) return 0;
    if (const auto version = getProperty<uint8_t>(adapter, kAdapterInterface, "Version")) return *version;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!versionNoticePrinted_) {
            std::printf("BlueZ: the controller's version cannot be read; taken as 5.0\r\n");
            versionNoticePrinted_ = true;
        }
    }
    return kControllerVersion5_0;
}

bool BluezCentral::isLowEnergySupported() {
    std::string adapter;
    if (const auto info = kernelControllerInfo(adapter)) return info->lowEnergy;
    if (adapter.empty()) return false;
    // BlueZ lists the LE roles of a controller that has LE; a BlueZ without Roles says nothing.
    const auto roles = getProperty<std::vector<std::string>>(adapter, kAdapterInterface, "Roles");
    return !roles || std::find(roles->begin(), roles->end(), "central") != roles->end();
}

DeviceHandle BluezCentral::openDevice(const char* deviceId, ConnectionCallback cb) {
    if (deviceId == nullptr || !usable()) return nullptr;
    const std::string id = deviceId;
    const size_t dash = id.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == id.size()) return nullptr;
    const std::string address = id.substr(dash + 1);
    Clock::time_point deadline;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        deadline = Clock::now() + openLimit_;
    }

    std::string adapterPath, devicePath;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        waitForTreeLocked(lock);
        adapterPath = tree_.adapterNamed(id.substr(0, dash));
        if (adapterPath.empty()) return nullptr;
        devicePath = tree_.device(adapterPath, address);
    }
    // BlueZ forgets a device it has not heard for a while: look for it first.
    if (devicePath.empty()) devicePath = findByDiscovery(adapterPath, address);
    if (devicePath.empty()) return nullptr;

    bool up = false;
    uint64_t drops = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const DeviceObject* device = tree_.deviceAt(devicePath);
        if (device == nullptr) return nullptr;
        up = device->connected && device->servicesResolved;
        drops = device->drops;
    }
    if (!up) {
        if (!connectLink(devicePath, deadline)) return nullptr;
        if (!waitForServices(devicePath, drops, deadline)) {
            disconnectUnlessUsed(devicePath);
            return nullptr;
        }
    }
    if (!waitForWholeTable(devicePath, drops, deadline)) {
        disconnectUnlessUsed(devicePath);
        return nullptr;
    }

    std::lock_guard<std::mutex> lock(mutex_);
    const DeviceObject* device = tree_.deviceAt(devicePath);
    if (device == nullptr || !device->connected || lost_ || shuttingDown_) return nullptr;
    const uintptr_t handle = nextHandle_;
    nextHandle_ += kHandleStep;
    Link& link = links_[handle];
    link.device = devicePath;
    link.callback = cb;
    postStatusLocked(handle, link, 1);
    return reinterpret_cast<DeviceHandle>(handle);
}

bool BluezCentral::connectLink(const std::string& devicePath, Clock::time_point deadline) {
    bool retried = false;
    while (Clock::now() < deadline) {
        {
            // Another program (or another thread's open) may have brought the link up meanwhile.
            std::lock_guard<std::mutex> lock(mutex_);
            const DeviceObject* device = tree_.deviceAt(devicePath);
            if (device == nullptr || lost_ || shuttingDown_) return false;
            if (device->connected) return true;
        }
        CallError error;
        if (connectOnce(devicePath, deadline, error)) return true;
        if (error.name == "org.bluez.Error.AlreadyConnected") return true;  // BlueZ before 5.48
        if (error.name == kInProgress) {
            // Another Connect of the device runs: its link serves this open too.
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait_until(lock, std::min(Clock::now() + kInProgressRetry, deadline), [&] {
                const DeviceObject* device = tree_.deviceAt(devicePath);
                return device == nullptr || device->connected || lost_ || shuttingDown_;
            });
            continue;
        }
        // A controller may abort a connection it has just begun (le-connection-abort-by-local):
        // that deserves one more try.
        if (error.name != kFailed || retried) return false;
        retried = true;
    }
    return false;
}

bool BluezCentral::connectOnce(const std::string& devicePath, Clock::time_point deadline, CallError& error) {
    auto pending = std::make_shared<PendingConnect>();
    pending->device = devicePath;
    {
        // Once the shutdown has cancelled the running Connects, no new one goes out.
        std::lock_guard<std::mutex> lock(mutex_);
        if (lost_ || shuttingDown_) return false;
        connecting_.insert(pending);
    }
    const bool posted = loop_->post([this, pending] {
        loop_->send(
            kBluezService, pending->device, kDeviceInterface, "Connect", {},
            [this, pending](sdbus::MethodReply&, const CallError* failure) {
                onConnectAnswered(pending, failure);
            },
            kConnectCallTimeout);
    });
    std::unique_lock<std::mutex> lock(mutex_);
    if (!posted) {
        connecting_.erase(pending);
        return false;
    }
    changed_.wait_until(lock, deadline, [&] { return pending->answered || lost_ || shuttingDown_; });
    if (pending->answered) {
        error = pending->error;
        return pending->ok;
    }
    // Given up. At the process's end the shutdown cancels what is still connecting.
    pending->abandoned = true;
    if (lost_ || shuttingDown_) return false;
    lock.unlock();
    // Device1.Disconnect on a connecting device aborts its Connect.
    loop_->call(kBluezService, devicePath, kDeviceInterface, "Disconnect", {}, {}, kDisconnectTimeout);
    return false;
}

void BluezCentral::onConnectAnswered(const std::shared_ptr<PendingConnect>& pending, const CallError* error) {
    bool takeDown = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending->answered = true;
        pending->ok = error == nullptr;
        if (error != nullptr) pending->error = *error;
        connecting_.erase(pending);
        // BlueZ announces the link before it answers.
        const DeviceObject* device = tree_.deviceAt(pending->device);
        if (error == nullptr && device != nullptr && device->connected) {
            broughtUp_[pending->device] = device->drops;
            takeDown = pending->abandoned && !usedLocked(pending->device) && !shuttingDown_;
            if (takeDown) broughtUp_.erase(pending->device);
        }
        changed_.notify_all();
    }
    if (takeDown) {
        loop_->send(
            kBluezService, pending->device, kDeviceInterface, "Disconnect", {},
            [](sdbus::MethodReply&, const CallError*) {}, kDisconnectTimeout);
    }
}

bool BluezCentral::usedLocked(const std::string& devicePath) const {
    return std::any_of(links_.begin(), links_.end(), [&](const auto& entry) {
        return entry.second.up && entry.second.device == devicePath;
    });
}

bool BluezCentral::linkStandsLocked(const std::string& devicePath, uint64_t dropsBefore) const {
    const DeviceObject* device = tree_.deviceAt(devicePath);
    return !lost_ && !shuttingDown_ && device != nullptr && device->drops == dropsBefore && device->connected;
}

bool BluezCentral::waitForServices(const std::string& devicePath, uint64_t dropsBefore,
                                   Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto settled = [&] {
        const DeviceObject* device = tree_.deviceAt(devicePath);
        return lost_ || shuttingDown_ || device == nullptr || device->drops != dropsBefore ||
               (device->connected && device->servicesResolved);
    };
    if (!changed_.wait_until(lock, deadline, settled)) return false;
    return linkStandsLocked(devicePath, dropsBefore) && tree_.deviceAt(devicePath)->servicesResolved;
}

// BlueZ may announce ServicesResolved before the objects of the services: gdbus sends a change of
// the device that was pending already ahead of the objects registered after it, and some versions
// export the objects later still. The table is whole once every service in the device's UUIDs has
// its object, but those that BlueZ keeps for its own profiles. BlueZ registers a service's
// characteristics with the service, and a round trip through its D-Bus code sends what it holds
// back first, so one after each new service brings them.
bool BluezCentral::waitForWholeTable(const std::string& devicePath, uint64_t dropsBefore,
                                     Clock::time_point deadline) {
    const Clock::time_point grace = std::min(Clock::now() + kWholeTableGrace, deadline);
    while (true) {
        refreshUuids(devicePath);
        std::unique_lock<std::mutex> lock(mutex_);
        if (!linkStandsLocked(devicePath, dropsBefore)) return false;
        if (tree_.hasEveryListedService(devicePath) || Clock::now() >= grace) return true;
        const size_t known = tree_.servicesOf(devicePath).size();
        changed_.wait_until(lock, grace, [&] {
            return !linkStandsLocked(devicePath, dropsBefore) || tree_.servicesOf(devicePath).size() != known;
        });
    }
}

void BluezCentral::refreshUuids(const std::string& devicePath) {
    if (!usable()) return;
    CallError error;
    const bool read = loop_->call(
        kBluezService, devicePath, kPropertiesInterface, "Get",
        [](sdbus::MethodCall& call) { call << std::string(kDeviceInterface) << std::string("UUIDs"); },
        [&](sdbus::MethodReply& reply) {
            sdbus::Variant uuids;
            reply >> uuids;
            std::lock_guard<std::mutex> lock(mutex_);
            applyLocked(tree_.change(devicePath, kDeviceInterface, {{"UUIDs", uuids}}, {}));
        },
        kQueryTimeout, &error);
    // BlueZ leaves UUIDs out while the device has none.
    if (!read && error.name == "org.freedesktop.DBus.Error.InvalidArgs") {
        std::lock_guard<std::mutex> lock(mutex_);
        applyLocked(tree_.change(devicePath, kDeviceInterface,
                                 {{"UUIDs", sdbus::Variant(std::vector<std::string>{})}}, {}));
    }
}

bool BluezCentral::broughtUpLocked(const std::string& devicePath) const {
    const auto found = broughtUp_.find(devicePath);
    const DeviceObject* device = tree_.deviceAt(devicePath);
    return found != broughtUp_.end() && device != nullptr && device->drops == found->second &&
           device->connected;
}

void BluezCentral::disconnectUnlessUsed(const std::string& devicePath) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (usedLocked(devicePath) || lost_ || !broughtUpLocked(devicePath)) return;
        broughtUp_.erase(devicePath);
    }
    loop_->call(kBluezService, devicePath, kDeviceInterface, "Disconnect", {}, {}, kDisconnectTimeout);
}

void BluezCentral::closeDevice(DeviceHandle handle) {
    const auto key = reinterpret_cast<uintptr_t>(handle);
    Link link;
    std::vector<std::string> stopNotify;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = links_.find(key);
        if (found == links_.end()) return;
        link = std::move(found->second);
        links_.erase(found);
        for (const auto& [path, subscription] : link.subscriptions) {
            const auto session = notifySessions_.find(path);
            if (subscription.pending || session == notifySessions_.end()) continue;
            if (--session->second > 0) continue;
            notifySessions_.erase(session);
            stopNotify.push_back(path);
        }
    }
    // Its notifications end now; its sessions and its link next (BlueZ may take a while), so that
    // BlueZ does not turn them on again when the device reconnects; its callbacks last.
    callbacks_.dropNotifications(key);
    if (usable()) {
        for (const std::string& path : stopNotify) {
            loop_->call(kBluezService, path, kGattCharacteristicInterface, "StopNotify", {}, {},
                        kQueryTimeout);
        }
        if (link.up) disconnectUnlessUsed(link.device);
    }
    callbacks_.retire(key, [callback = link.callback, reported = link.downReported, handle] {
        if (callback != nullptr && !reported->exchange(true)) callback(handle, 0);
    });
}

BluezCentral::Link* BluezCentral::linkLocked(DeviceHandle handle) {
    const auto found = links_.find(reinterpret_cast<uintptr_t>(handle));
    if (found == links_.end() || !found->second.up) return nullptr;
    return &found->second;
}

void BluezCentral::setDiscoveryWait(DiscoveryWait wait) {
    std::lock_guard<std::mutex> lock(mutex_);
    discoveryWait_ = std::move(wait);
}

void BluezCentral::setOpenLimit(std::chrono::milliseconds limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    openLimit_ = limit;
}

void BluezCentral::settle() {
    // BlueZ answers after every signal it sent before: the loop has handled them all. The bus
    // going away fails the pending calls before the loop ends and reports the loss, so a ping
    // that fails waits briefly for that report.
    if (usable() &&
        !loop_->call(kBluezService, "/", "org.freedesktop.DBus.Peer", "Ping", {}, {}, kQueryTimeout)) {
        loop_->waitUntilWoundDown(kSettleAfterFailedPing);
    }
    callbacks_.drain();
}

void BluezCentral::shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (shuttingDown_) return;
        shuttingDown_ = true;
        changed_.notify_all();
    }
    // From here on no callback of the program runs: it may have begun to tear itself down. One
    // that runs now is waited for (unless the program exits from inside it).
    callbacks_.stop();
    std::vector<std::string> ours;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [path, drops] : broughtUp_) {
            if (broughtUpLocked(path)) ours.push_back(path);
        }
        // Connects still running would bring links up after the process: they are cancelled.
        for (const auto& pending : connecting_) {
            if (std::find(ours.begin(), ours.end(), pending->device) == ours.end())
                ours.push_back(pending->device);
        }
    }
    // All at once, so that a slow answer for one device does not keep the others' from going out.
    if (loop_) {
        loop_->callAll(kBluezService, ours, kDeviceInterface, "Disconnect", kExitDisconnectTimeout);
        loop_->stop();
    }
}

BluezCentral& bluezCentral() {
    // Never destroyed, like the simulated central: callers may use it while the process ends.
    static BluezCentral* const instance = [] {
        auto* created = new BluezCentral();
        std::atexit([] { bluezCentral().shutdown(); });
        return created;
    }();
    return *instance;
}

void setDiscoveryWait(DiscoveryWait wait) { bluezCentral().setDiscoveryWait(std::move(wait)); }

void setOpenLimit(std::chrono::milliseconds limit) { bluezCentral().setOpenLimit(limit); }

void settle() { bluezCentral().settle(); }

bool bluezAdapterAvailable(std::string& why) {
    try {
        auto bus = openBus();
        bool running = false;
        sdbus::createProxy(*bus, "org.freedesktop.DBus", "/org/freedesktop/DBus")
            ->callMethod("NameHasOwner")
            .onInterface("org.freedesktop.DBus")
            .withTimeout(kQueryTimeout)
            .withArguments(std::string(kBluezService))
            .storeResultsTo(running);
        if (!running) {
            why = "BlueZ is not running";
            return false;
        }
        ManagedObjects objects;
        sdbus::createProxy(*bus, kBluezService, "/")
            ->callMethod("GetManagedObjects")
            .onInterface(kObjectManagerInterface)
            .withTimeout(kQueryTimeout)
            .storeResultsTo(objects);
        ObjectTree tree;
        for (const auto& [path, interfaces] : objects) tree.add(path, interfaces);
        const std::string preferred = preferredAdapter();
        if (const AdapterObject* adapter = tree.adapter(tree.defaultAdapter(preferred))) {
            why = "BlueZ adapter " + adapter->name;
            return true;
        }
        why = preferred.empty() ? "BlueZ has no adapter" : "BlueZ has no adapter " + preferred;
    } catch (const sdbus::Error& error) {
        why = "no BlueZ on the bus: " + error.getMessage();
    }
    return false;
}

}  // namespace trelvano::ble::bluez
