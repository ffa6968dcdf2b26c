// The BlueZ central: the layer's operations mapped to BlueZ's D-Bus objects. One bus connection
// (its thread runs every D-Bus exchange), a mirror of BlueZ's objects kept from its signals, and
// the layer's thread for callbacks. Handles are numbers, never reused in a process; several
// handles may share the link to one device.
#pragma once

#include "bluez/bus_loop.h"
#include "bluez/callback_thread.h"
#include "bluez/controller_info.h"
#include "bluez/object_tree.h"

#include <trelvano/ble/bluez.h>
#include <trelvano/ble/central.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace trelvano::ble::bluez {

class BluezCentral final : public Central {
public:
    BluezCentral();

    bool isRadioOn() override;
    uint8_t controllerVersion() override;
    bool isLowEnergySupported() override;
    void enumerateDevices(int scanMs, const char* nameFilter, ScanRecord* out, int* count) override;
    DeviceHandle openDevice(const char* deviceId, ConnectionCallback cb) override;
    void closeDevice(DeviceHandle handle) override;
    uint8_t listServices(DeviceHandle handle, uint16_t* uuids, uint16_t* count) override;
    uint8_t listCharacteristics(DeviceHandle handle, uint16_t serviceUuid, uint16_t* uuids,
                                uint16_t* count) override;
    uint8_t characteristicProperties(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid,
                                     int* properties) override;
    uint8_t writeCharacteristic(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid, int writeType,
                                const uint8_t* data, uint32_t length) override;
    uint8_t readCharacteristic(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid, uint8_t* buffer,
                               uint32_t* length) override;
    uint8_t subscribe(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid, NotifyCallback cb,
                      void* context) override;
    uint8_t readMtu(DeviceHandle handle, uint16_t* mtu) override;

    void setDiscoveryWait(DiscoveryWait wait);
    void setOpenLimit(std::chrono::milliseconds limit);
    void settle();
    // At process exit: ends the callbacks first (the program may have begun to tear itself down),
    // then disconnects every link this process brought up (BlueZ keeps a link whose client is
    // gone), then ends the bus thread.
    void shutdown();

private:
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

    struct Subscription {
        NotifyCallback callback = nullptr;
        void* context = nullptr;
        bool pending = true;      // StartNotify has not answered yet
        std::vector<Bytes> held;  // what arrived meanwhile, delivered once it succeeds
        // The characteristic's object went, BlueZ's session with it (its services changed); the
        // subscription is started again once an object is back at its path.
        bool lapsed = false;
        bool restarting = false;  // the StartNotify of that new start runs
    };

    struct Link {
        std::string device;  // device path
        ConnectionCallback callback = nullptr;
        bool up = true;
        // Set once the callback has heard status 0, so it hears it once.
        std::shared_ptr<std::atomic<bool>> downReported = std::make_shared<std::atomic<bool>>(false);
        // By characteristic path. A link that went down keeps them: BlueZ keeps the notification
        // sessions of a lost link and turns them on again when the device reconnects.
        std::map<std::string, Subscription> subscriptions;
    };

    using Clock = std::chrono::steady_clock;

    // A Device1.Connect of this process. BlueZ goes on with a Connect its caller no longer waits
    // for; one the open gave up on is cancelled, and a link it brings up all the same is this
    // process's and goes down at once.
    struct PendingConnect {
        std::string device;  // device path
        bool answered = false;
        bool ok = false;
        CallError error;         // when it failed
        bool abandoned = false;  // the open gave up on it
    };

    // Sightings of one discovery, in the order first heard.
    struct Discovery {
        std::string adapter;  // adapter path
        std::vector<std::string> order;
        std::map<std::string, ScanRecord> records;  // by device path, as last heard
    };

    // A discovery session on an adapter for the time of a scan or of a search for one device.
    class DiscoverySession;

    // Everything named ...Locked runs with mutex_ held.
    bool usable() const;
    // Returns once the tree holds BlueZ's objects again: after BlueZ came back they arrive with the
    // answer to the reload, and until then the tree is empty. Bounded by the reload's own timeout.
    void waitForTreeLocked(std::unique_lock<std::mutex>& lock);
    // The adapter TRELVANO_BLUEZ_ADAPTER names, else the first powered one that can be central.
    std::string defaultAdapter();
    // A property of a BlueZ object, read now; nullopt when it cannot be read or has another type.
    template <typename T>
    std::optional<T> getProperty(const std::string& path, const char* interface, const char* name);
    // The kernel's report on the default adapter's controller; adapterPath gets that adapter.
    std::optional<ControllerInfo> kernelControllerInfo(std::string& adapterPath);
    void waitDiscovery(std::chrono::milliseconds limit, const std::function<bool()>& done);
    std::string findByDiscovery(const std::string& adapterPath, const std::string& address);
    // Device1.Connect until the link is up or the deadline; false when it cannot come up.
    bool connectLink(const std::string& devicePath, Clock::time_point deadline);
    // One Device1.Connect, waited for until the deadline; false with error when it failed or was
    // given up (and then cancelled).
    bool connectOnce(const std::string& devicePath, Clock::time_point deadline, CallError& error);
    // Loop thread: BlueZ answered the Connect.
    void onConnectAnswered(const std::shared_ptr<PendingConnect>& pending, const CallError* error);
    bool usedLocked(const std::string& devicePath) const;
    bool waitForServices(const std::string& devicePath, uint64_t dropsBefore, Clock::time_point deadline);
    // Returns once the tree holds the device's whole GATT table; false when the link went down.
    bool waitForWholeTable(const std::string& devicePath, uint64_t dropsBefore, Clock::time_point deadline);
    // A round trip through BlueZ's own D-Bus code that also brings the device's UUIDs.
    void refreshUuids(const std::string& devicePath);
    bool linkStandsLocked(const std::string& devicePath, uint64_t dropsBefore) const;
    bool broughtUpLocked(const std::string& devicePath) const;
    // Disconnects the device when this process brought its link up and no open handle uses it.
    void disconnectUnlessUsed(const std::string& devicePath);
    Link* linkLocked(DeviceHandle handle);
    // The characteristic path on an open link, empty when the link is down or has none.
    std::string characteristicLocked(DeviceHandle handle, uint16_t serviceUuid, uint16_t charUuid);
    void postStatusLocked(uintptr_t handle, const Link& link, uint8_t status);
    void postNotificationLocked(uintptr_t handle, const Subscription& subscription, const Bytes& bytes);
    // A new value of the characteristic at path to its subscribers.
    void deliverLocked(const std::string& path, const Bytes& bytes);
    // A read of path has ended with value (nullptr when it failed).
    void finishReadLocked(const std::string& path, const std::vector<uint8_t>* value);
    void noteSightingLocked(const std::string& devicePath);
    void noteRenameLocked(const std::string& devicePath);
    // Sessions end with their characteristic's object: forgets those whose object is gone.
    void forgetEndedSessionsLocked();
    // A characteristic object came at path: the subscriptions that lapsed there start again;
    // true when they need restartNotify.
    bool restartLapsedLocked(const std::string& path);
    // Loop thread, without mutex_ (a failed send answers at once): their StartNotify.
    void restartNotify(const std::string& path);
    // Loop thread: that StartNotify answered. A subscription it failed for has ended: the
    // handle's next subscribe starts it anew.
    void onRestarted(const std::string& path, bool started);
    // After objects went (removed, reloaded, BlueZ or the bus gone): what belonged to them goes.
    void objectsGoneLocked();

    // Loop thread: the signals and the bus's end.
    void subscribeSignals();
    void loadObjects(sdbus::MethodReply& reply);
    void reloadObjects();
    void onInterfacesAdded(sdbus::Message& message);
    void onInterfacesRemoved(sdbus::Message& message);
    void onPropertiesChanged(sdbus::Message& message);
    void onNameOwnerChanged(sdbus::Message& message);
    void onBusLost();
    void applyLocked(TreeChange change);
    void dropDeadLinksLocked();

    std::unique_ptr<BusLoop> loop_;
    CallbackThread callbacks_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;  // the tree or a link changed
    ObjectTree tree_;
    std::map<uintptr_t, Link> links_;
    int reloadsPending_ = 0;  // reloads of BlueZ's objects not answered yet
    uintptr_t nextHandle_ = 0x20000;
    std::map<std::string, int> notifySessions_;  // our StartNotify sessions by characteristic path
    // BlueZ announces a value it read as a change of Value just before it answers the read: the
    // changes that arrive while a read runs wait for its answer, which takes its own echo out.
    std::map<std::string, int> readsInFlight_;
    std::map<std::string, std::vector<Bytes>> heldDuringRead_;
    Discovery* discovery_ = nullptr;  // the discovery in progress
    // Links this process brought up, by device path, with the device's drop count then: the link
    // is this process's while the count stands. Links of other programs are left as they are.
    std::map<std::string, uint64_t> broughtUp_;
    std::set<std::shared_ptr<PendingConnect>> connecting_;  // not answered yet
    std::chrono::milliseconds openLimit_{std::chrono::seconds(30)};
    DiscoveryWait discoveryWait_;
    bool lost_ = false;
    bool shuttingDown_ = false;
    bool versionNoticePrinted_ = false;

    std::mutex discoveryMutex_;  // one discovery at a time: BlueZ gives a client one session
};

BluezCentral& bluezCentral();

// Whether BlueZ answers on the bus with at least one adapter (the bus of TRELVANO_BLUEZ_BUS_ADDRESS
// when set, else the system bus). Its text names the adapter or why there is none.
bool bluezAdapterAvailable(std::string& why);

}  // namespace trelvano::ble::bluez
