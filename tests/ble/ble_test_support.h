// Shared pieces of the BLE layer tests: a fixture on a fresh default world with the virtual clock,
// a scripted firmware, and recorders for connection and notification callbacks.
#pragma once

#include "backend_under_test.h"

#include <trelvano/ble/central.h>
#include <trelvano/ble/sim.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trelvano::ble::test {

using namespace std::chrono_literals;

inline const std::string kSensor01 = "hci0-C4:7F:0E:21:5A:01";
inline const std::string kSensor02 = "hci0-C4:7F:0E:21:5A:02";
inline const std::string kScripted = "hci0-C4:7F:0E:21:5A:0E";
inline const std::string kKeyfob = "hci0-F0:13:C3:7A:44:10";

// A firmware whose behaviour each test writes; by default it echoes every command.
class ScriptedFirmware : public sim::Firmware {
public:
    using Command = std::function<void(sim::FirmwareLink&, const std::vector<uint8_t>&)>;

    explicit ScriptedFirmware(std::function<void(sim::FirmwareLink&)> onAttach = {}, Command onCommand = {});

    void attach(sim::FirmwareLink& link) override;
    void onConnect() override { ++connects; }
    void onDisconnect() override { ++disconnects; }
    void onWrite(const uint8_t* data, size_t length) override;

    std::atomic<int> connects{0};
    std::atomic<int> disconnects{0};

private:
    std::function<void(sim::FirmwareLink&)> onAttach_;
    Command onCommand_;
    sim::FirmwareLink* link_ = nullptr;
};

// The sensor's GATT table with a firmware of the test's own.
sim::DeviceProfile scriptedSensor(const std::string& name, const std::string& address,
                                  std::shared_ptr<sim::Firmware> firmware);

struct ConnectionEvent {
    DeviceHandle handle;
    uint8_t status;
    std::thread::id thread;
};

// Connection callbacks of the whole process, recorded by recordConnection.
std::vector<ConnectionEvent> connectionEvents();
void clearConnectionEvents();
void recordConnection(DeviceHandle handle, uint8_t status);

// Notifications delivered to recordNotification with a NotificationLog as context.
class NotificationLog {
public:
    std::vector<std::vector<uint8_t>> values() const;
    std::vector<std::thread::id> threads() const;
    void add(const uint8_t* data, uint32_t length);

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<uint8_t>> values_;
    std::vector<std::thread::id> threads_;
};
void recordNotification(void* context, const uint8_t* data, uint32_t length);

// Every case starts on the default world with the virtual clock and leaves it reset, so no
// callback reaches a case's objects after it ended.
class BleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::vector<ScanRecord> scan(int scanMs, const char* filter = "", int capacity = 256);
    std::vector<std::string> scannedIds(int scanMs = 100);
    DeviceHandle open(const std::string& deviceId);

    // The world first: over BlueZ it starts the fake BlueZ the central connects to.
    sim::World& world = testWorld();
    Central& ble = central();
};

}  // namespace trelvano::ble::test
