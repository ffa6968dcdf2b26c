/*
 * Backs the shared test fixture and its recorders. The connection callback carries no context
 * argument, so recordConnection appends to one process-wide list behind a mutex, while
 * notifications go to the NotificationLog whose address arrives as their context. Both are filled
 * on the thread that runs the callback and read as copies, so a test should settle the world
 * before it looks. SetUp and TearDown reset the world around each case.
 */
#include "ble_test_support.h"

namespace trelvano::ble::test {
namespace {

std::mutex eventsMutex;
std::vector<ConnectionEvent> events;

}  // namespace

ScriptedFirmware::ScriptedFirmware(std::function<void(sim::FirmwareLink&)> onAttach, Command onCommand)
    : onAttach_(std::move(onAttach)), onCommand_(std::move(onCommand)) {}

void ScriptedFirmware::attach(sim::FirmwareLink& link) {
    link_ = &link;
    if (onAttach_) onAttach_(link);
}

void ScriptedFirmware::onWrite(const uint8_t* data, size_t length) {
    if (onCommand_) {
        onCommand_(*link_, std::vector<uint8_t>(data, data + length));
    } else {
        // Needs attach() to have run, since link_ is null until then.
        link_->notify(data, length);
    }
}

sim::DeviceProfile scriptedSensor(const std::string& name, const std::string& address,
                                  std::shared_ptr<sim::Firmware> firmware) {
    sim::DeviceProfile profile = sim::sensorDevice(name, address, -55);
    profile.firmware = std::move(firmware);
    return profile;
}

std::vector<ConnectionEvent> connectionEvents() {
    std::lock_guard<std::mutex> lock(eventsMutex);
    return events;
}

void clearConnectionEvents() {
    std::lock_guard<std::mutex> lock(eventsMutex);
    events.clear();
}

void recordConnection(DeviceHandle handle, uint8_t status) {
    std::lock_guard<std::mutex> lock(eventsMutex);
    events.push_back({handle, status, std::this_thread::get_id()});
}

std::vector<std::vector<uint8_t>> NotificationLog::values() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
}

std::vector<std::thread::id> NotificationLog::threads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
}

void NotificationLog::add(const uint8_t* data, uint32_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Both vectors grow under one lock, so index i names the same notification in each.
    values_.emplace_back(data, data + length);
    threads_.push_back(std::this_thread::get_id());
}

void recordNotification(void* context, const uint8_t* data, uint32_t length) {
    static_cast<NotificationLog*>(context)->add(data, length);
}

void BleTest::SetUp() {
    world.reset();
    world.useVirtualClock(true);
    // Cleared after the reset, because a reset reports the end of links still open and those
    // events would count in the new case.
    clearConnectionEvents();
}

void BleTest::TearDown() { world.reset(); }

std::vector<ScanRecord> BleTest::scan(int scanMs, const char* filter, int capacity) {
    std::vector<ScanRecord> records(static_cast<size_t>(capacity));
    // Carries the capacity in and the number of records out: if 5 comes back, the 256 slots shrink
    // to 5.
    int count = capacity;
    ble.enumerateDevices(scanMs, filter, records.data(), &count);
    records.resize(static_cast<size_t>(count));
    return records;
}

std::vector<std::string> BleTest::scannedIds(int scanMs) {
    std::vector<std::string> ids;
    for (const ScanRecord& record : scan(scanMs)) ids.emplace_back(record.deviceId);
    return ids;
}

DeviceHandle BleTest::open(const std::string& deviceId) {
    return ble.openDevice(deviceId.c_str(), recordConnection);
}

}  // namespace trelvano::ble::test
