// A fake of BlueZ's D-Bus service for tests without a radio: org.bluez on a private bus with the
// adapter hci0 (and more on demand) and one Device1 object per device of the simulated world. Every
// operation is run by the simulated central (so the simulated sensors' firmware answers), through
// real D-Bus messages to whoever calls, in BlueZ's orders and with BlueZ's errors:
// - discovery sessions per client, the 8 dBm RSSI threshold of a discovery without a proximity
//   filter, RSSIs forgotten only when the last client stops;
// - a device first heard without its name, the name coming in a change of its own;
// - ServicesResolved (with UUIDs, sorted as BlueZ keeps them) before the GATT objects are
//   announced, those last to first; no objects for the services BlueZ's own profiles claim;
// - GATT objects kept after a disconnect; notification sessions per client that survive a lost
//   link and are turned on again when the device reconnects, and end with their objects when a
//   Service Changed indication has the service exported anew;
// - Connect answering InProgress while another Connect of the device runs, success on a connected
//   device, le-connection-abort-by-local on demand, and cancelled by a Disconnect while it runs;
// - write commands that must fit one PDU, long writes for write requests, signed writes;
// - a link kept after its client has gone away.
// Everything on the bus happens on the fake's own bus thread.
#pragma once

#include <trelvano/ble/central.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace trelvano::ble::test {

class FakeBluez {
public:
    // Owns org.bluez on the bus at busAddress.
    explicit FakeBluez(const std::string& busAddress);
    ~FakeBluez();
    FakeBluez(const FakeBluez&) = delete;
    FakeBluez& operator=(const FakeBluez&) = delete;

    // Brings the device objects in line with the simulated world's devices.
    void syncDevices();
    // A fresh BlueZ: every link dropped, the adapter hci0 alone and powered, the device objects of
    // the world's devices, no faults.
    void reset();
    // The time a discovery runs: a scan of the simulated central for limit, then, on each adapter
    // some client discovers on, each device it heard reported as BlueZ does (a new object, or RSSI
    // and name).
    void discover(std::chrono::milliseconds limit);
    // Returns when everything handed to the bus thread so far has been sent, also what the tasks
    // that ran meanwhile handed on (the GATT objects follow the resolved services two tasks later).
    void flush();
    // Method calls answered so far.
    uint64_t handledCalls() const { return handledCalls_; }
    // Tells the clients that the radio was switched (the world's radio): Powered of every adapter.
    void radioSwitched();

    // Adapters. An adapter's address is "00:1A:7D:DA:71:<its number>".
    void addAdapter(const std::string& name);
    void setAdapterPowered(const std::string& name, bool powered);

    // Faults and observations.
    enum class Vanish { Never, BeforeConnectAnswers, BeforeServicesResolve };
    // The device's object disappears in the middle of its next Connect.
    void vanishOnConnect(const std::string& deviceId, Vanish when);
    // BlueZ drops the device's object, as it does with a device it has not heard for a while; a
    // discovery that hears it brings it back.
    void forget(const std::string& deviceId);
    // The next time the device is heard without a name known, its name comes in a change of its
    // own after the report (as when the first scan response is lost).
    void nameLater(const std::string& deviceId);
    // SetDiscoveryFilter answers NotSupported (as on a kernel without service discovery).
    void refuseDiscoveryFilter(bool refuse);
    // Connect calls of the device wait until released, as a connection that takes its time; a
    // Connect that comes meanwhile is answered InProgress, a Disconnect cancels them.
    void holdConnects(const std::string& deviceId);
    // Answers the held Connect: the link comes up, or le-connection-abort-by-local. Hold ends.
    void releaseConnects(const std::string& deviceId, bool succeed);
    int heldConnects(const std::string& deviceId) const;
    // The next times Connects of the device fail with le-connection-abort-by-local.
    void failConnects(const std::string& deviceId, int times);
    // The GATT objects of resolving devices wait (after ServicesResolved) until released.
    void holdGattObjects(bool hold);
    bool gattObjectsHeld() const;
    void releaseGattObjects();
    // Sent as a notification before the device's next StartNotify answers.
    void notifyBeforeStartNotifyAnswers(const std::string& deviceId, std::vector<uint8_t> bytes);
    // A Service Changed indication that covers the service: BlueZ removes the objects of the
    // service and its characteristics, their notification sessions with them, and exports new
    // objects at the same paths, without sessions.
    void changeService(const std::string& deviceId, uint16_t serviceUuid);
    // ReadValue calls get no answer while stalled; how many wait for one.
    void stallReads(bool stall);
    int stalledReads() const;
    // BlueZ restarts: it leaves the bus (every link and object with it) and comes back.
    void restart();
    // Whether the adapter reports the controller's version (BlueZ before 5.71 does not).
    void reportAdapterVersion(bool report);
    // BlueZ 5.80's ExportClaimedServices: objects also for the services that BlueZ's own profiles
    // claim (GAP 0x1800, Device Information 0x180A, Battery 0x180F, HID 0x1812). Off, as in 5.66,
    // they get none, while the device's UUIDs list them. Takes effect at the next GATT export.
    void exportClaimedServices(bool exportThem);
    // BlueZ before 5.62: characteristics without the MTU property, from the next GATT export.
    void omitMtuProperty(bool omit);
    // The device's characteristic offers only authenticated signed writes (its Flags list
    // "authenticated-signed-writes" in place of "write-without-response" and "write"), from the
    // next GATT export. The device refuses a write request to it.
    void signedWritesOnly(const std::string& deviceId, uint16_t charUuid);
    // Write commands that BlueZ sent as signed writes to the device.
    int signedWrites(const std::string& deviceId) const;
    // The name BlueZ reports for the device, in full, where the simulated central's scan record
    // holds only its first 259 bytes.
    void setFullName(const std::string& deviceId, const std::string& name);
    // The last discovery filter set, each entry as text ("Transport" -> "le", "RSSI" -> "-127").
    std::map<std::string, std::string> discoveryFilter() const;
    int connectCalls(const std::string& deviceId) const;
    int disconnectCalls(const std::string& deviceId) const;
    // Clients with a notification session on the characteristic.
    int notifySessions(const std::string& deviceId, uint16_t serviceUuid, uint16_t charUuid) const;
    // Object paths, for other clients of the bus.
    static std::string adapterPath(const std::string& deviceId);
    static std::string devicePath(const std::string& deviceId);
    std::string characteristicPath(const std::string& deviceId, uint16_t serviceUuid,
                                   uint16_t charUuid) const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::atomic<uint64_t> handledCalls_{0};
    std::atomic<uint64_t> postedTasks_{0};
};

}  // namespace trelvano::ble::test
