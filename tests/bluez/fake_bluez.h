// A fake of BlueZ's D-Bus service for tests without a radio: org.bluez on a private bus with the
// adapter hci0 and one Device1 object per device of the simulated world, its GATT objects while it
// is connected. Every operation is run by the simulated central (so the simulated sensors' firmware
// answers), through real D-Bus messages to whoever calls. Like BlueZ it keeps a link whose client
// has gone away. Everything on the bus happens on the fake's own bus thread.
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
    // A fresh BlueZ: every link dropped, the device objects of the world's devices, no faults.
    void reset();
    // The time a discovery runs: a scan of the simulated central for limit, then, while someone
    // discovers, each device it heard reported as BlueZ does (a new object, or RSSI and name).
    void discover(std::chrono::milliseconds limit);
    // Returns when everything handed to the bus thread so far has been sent.
    void flush();
    // Method calls answered so far.
    uint64_t handledCalls() const { return handledCalls_; }

    // Faults and observations.
    enum class Vanish { Never, BeforeConnectAnswers, BeforeServicesResolve };
    // The device's object disappears in the middle of its next Connect.
    void vanishOnConnect(const std::string& deviceId, Vanish when);
    // BlueZ drops the device's object, as it does with a device it has not heard for a while; a
    // discovery that hears it brings it back.
    void forget(const std::string& deviceId);
    // Sent as a notification before the device's next StartNotify answers.
    void notifyBeforeStartNotifyAnswers(const std::string& deviceId, std::vector<uint8_t> bytes);
    // ReadValue calls get no answer while stalled; how many wait for one.
    void stallReads(bool stall);
    int stalledReads() const;
    // BlueZ restarts: it leaves the bus (every link and object with it) and comes back.
    void restart();
    // Whether the adapter reports the controller's version (BlueZ before 5.71 does not).
    void reportAdapterVersion(bool report);
    // The last discovery filter set, each entry as text ("Transport" -> "le").
    std::map<std::string, std::string> discoveryFilter() const;
    int connectCalls(const std::string& deviceId) const;
    int disconnectCalls(const std::string& deviceId) const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::atomic<uint64_t> handledCalls_{0};
};

}  // namespace trelvano::ble::test
