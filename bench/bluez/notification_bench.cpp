// Notifications through the layer: a device's firmware sends bursts of notifications stamped
// with the steady clock, on the world's real clock, and a subscriber counts them.
// - burst_<backend>: 1000 notifications per write; notifications_per_s is the throughput,
//   latency_us the mean time from the firmware's send to the callback (queueing included).
// - single_<backend>: one notification per write; latency_us is the time one takes.
// <backend>: "sim", the simulated central itself; "bluez", the BlueZ backend through the fake
// BlueZ on a private bus (every notification a D-Bus signal, twice through the bus daemon).
#include "backend_under_test.h"

#include <trelvano/ble/central.h>
#include <trelvano/ble/sim.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

namespace ble = trelvano::ble;
namespace sim = trelvano::ble::sim;
using Clock = std::chrono::steady_clock;

// Sends as many notifications as the command's two bytes say, each stamped with its send time.
class BurstFirmware : public sim::Firmware {
public:
    void attach(sim::FirmwareLink& link) override { link_ = &link; }
    void onWrite(const uint8_t* data, size_t length) override {
        if (length < 2) return;
        const int count = data[0] | data[1] << 8;
        uint8_t notification[20] = {};
        for (int i = 0; i < count; ++i) {
            const int64_t sent = Clock::now().time_since_epoch().count();
            std::memcpy(notification, &sent, sizeof sent);
            link_->notify(notification, sizeof notification);
        }
    }

private:
    sim::FirmwareLink* link_ = nullptr;
};

class Receiver {
public:
    void expect(int count) {
        std::lock_guard<std::mutex> lock(mutex_);
        expected_ = count;
        received_ = 0;
    }
    void add(const uint8_t* data) {
        int64_t sent = 0;
        std::memcpy(&sent, data, sizeof sent);
        const auto latency = Clock::now().time_since_epoch() - Clock::duration(sent);
        std::lock_guard<std::mutex> lock(mutex_);
        latencySum_ += std::chrono::duration<double, std::micro>(latency).count();
        ++total_;
        if (++received_ == expected_) done_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return received_ >= expected_; });
    }
    double meanLatencyUs() const { return total_ == 0 ? 0 : latencySum_ / static_cast<double>(total_); }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    int expected_ = 0;
    int received_ = 0;
    double latencySum_ = 0;
    uint64_t total_ = 0;
};

void onNotification(void* context, const uint8_t* data, uint32_t length) {
    if (length >= 8) static_cast<Receiver*>(context)->add(data);
}

// A device of its own for each backend, opened and subscribed on that backend.
ble::DeviceHandle openBurstDevice(ble::Central& central, const std::string& address, Receiver& receiver) {
    sim::DeviceProfile profile = sim::sensorDevice("Bench", address, -50);
    profile.firmware = std::make_shared<BurstFirmware>();
    const std::string id = ble::test::testWorld().addDevice(profile);
    ble::DeviceHandle handle = central.openDevice(id.c_str(), nullptr);
    if (handle == nullptr || central.subscribe(handle, sim::kSensorService, sim::kNotifyChar, onNotification,
                                               &receiver) != ble::kStatusOk)
        return nullptr;
    return handle;
}

void Notifications(benchmark::State& state, bool overBluez, int perWrite) {
    ble::Central& central = overBluez ? ble::central() : sim::simulatedCentral();
    Receiver receiver;
    ble::DeviceHandle handle =
        openBurstDevice(central, overBluez ? "BE:00:00:00:00:02" : "BE:00:00:00:00:01", receiver);
    if (handle == nullptr) {
        state.SkipWithError("the bench device could not be opened");
        return;
    }
    const uint8_t command[2] = {static_cast<uint8_t>(perWrite), static_cast<uint8_t>(perWrite >> 8)};
    for (auto _ : state) {
        receiver.expect(perWrite);
        central.writeCharacteristic(handle, sim::kSensorService, sim::kCommandChar,
                                    ble::kWriteWithoutResponse, command, sizeof command);
        receiver.wait();
    }
    state.counters["notifications_per_s"] = benchmark::Counter(
        static_cast<double>(perWrite) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["latency_us"] = receiver.meanLatencyUs();
    central.closeDevice(handle);
}

BENCHMARK_CAPTURE(Notifications, burst_sim, false, 1000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Notifications, burst_bluez, true, 1000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Notifications, single_sim, false, 1)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Notifications, single_bluez, true, 1)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The layer's central is BlueZ, through the fake BlueZ; the simulated central serves as well.
    setenv("TRELVANO_BLE_BACKEND", "bluez", 1);
    ble::test::testWorld().useVirtualClock(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
