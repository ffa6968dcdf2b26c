// A simulated sensor streams all thirteen groups at 100 Hz and at its fastest rate; the frames
// are counted in the SDK's notification callback.
// - RealClock: the world's real clock; frames_per_s is the rate the callback sees (should be the
//   requested rate).
// - VirtualClock: ten seconds of virtual time per iteration, as fast as the machine runs them;
//   frames_per_s is the throughput of firmware, central and SDK together.
#include <TrelvanoBle_SDK.h>
#include <trelvano/ble/sim.h>
#include <trelvano/ble/sim_sensor.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "quietly.h"

namespace {

using namespace std::chrono_literals;
namespace sim = trelvano::ble::sim;

// Running total shared by both benchmarks and never set back to zero, so each iteration takes the
// difference of two readings. It is atomic because RealClock's thread sleeps while the callback
// counts.
std::atomic<uint64_t> g_frames{0};

void countFrame(BLENotifyContext_TypeDef*, const uint8_t* data, uint32_t length) {
    // The length test comes first so that an empty notification is never read. Relaxed order is
    // enough, as the count publishes no other data.
    if (length > 0 && data[0] == 0x2F) g_frames.fetch_add(1, std::memory_order_relaxed);
}

void ignoreConnectionChange(void*, uint8_t) {}

// Positions in the SDK's device table, with -1 for not found. Callers test device alone: it is
// also set back to -1 when subscribing fails.
struct Channel {
    int device = -1, service = -1, notifyChar = -1, commandChar = -1;
};

// Sensor_01 connected and subscribed through the SDK, on the virtual clock.
Channel connectSensor() {
    sim::World& world = sim::world();
    world.reset();
    // Set before the scan and the connection, so both benchmarks do their set-up in virtual time.
    world.useVirtualClock(true);
    Channel channel;
    quietly([&] {
        QRX_SDK_resetCachedDevice();
        QRX_SDK_ScanDevice(1000);
        // 9 is the name's length without the terminating zero. The return leaves only the lambda,
        // and the channel goes back with device still -1.
        if (QRX_SDK_ConnectDeviceByName("Sensor_01", 9, ignoreConnectionChange) != 0) return;
        const BLEDevices_TypeDef* devices = QRX_SDK_getBleDevs();
        for (int d = 0; d < QRX_SDK_MAX_DEVICES; ++d) {
            if (devices[d].valid == 1 && std::strcmp(devices[d].name, "Sensor_01") == 0) channel.device = d;
        }
        if (channel.device < 0) return;
        const BLEDevices_TypeDef& entry = devices[channel.device];
        for (int s = 0; s < entry.serviceCount; ++s) {
            if (entry.serviceUuids[s] != sim::kSensorService) continue;
            channel.service = s;
            for (int c = 0; c < entry.services[s].charCount; ++c) {
                if (entry.services[s].charUuids[c] == sim::kNotifyChar) channel.notifyChar = c;
                if (entry.services[s].charUuids[c] == sim::kCommandChar) channel.commandChar = c;
            }
        }
        // The index is tested first, so -1 never reaches the registration.
        if (channel.notifyChar < 0 ||
            QRX_SDK_registBleNotify(channel.device, channel.service, channel.notifyChar, countFrame) != 0) {
            channel.device = -1;
        }
    });
    return channel;
}

bool startStream(const Channel& channel, int rate) {
    // The rate travels in one byte, so it must not exceed 255; 100 is sent as 0x64.
    const uint8_t request[] = {0x2D, static_cast<uint8_t>(rate), 0xFF, 0x1F};
    int result = -1;
    quietly([&] {
        result = QRX_SDK_getBleWriteResult(channel.device, channel.service, channel.commandChar, request, 4);
    });
    return result == 0;
}

void RealClock(benchmark::State& state) {
    const Channel channel = connectSensor();
    // Switched before the stream starts, so that the frames keep pace with the sleeps below.
    sim::world().useVirtualClock(false);
    if (channel.device < 0 || !startStream(channel, static_cast<int>(state.range(0)))) {
        state.SkipWithError("Sensor_01 could not be connected");
        return;
    }
    std::this_thread::sleep_for(100ms);  // past the first frame
    uint64_t frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        const uint64_t before = g_frames.load();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(1s);
        frames += g_frames.load() - before;
        // The measured time is summed because a sleep may overrun: 101 frames in 1.01 s still give
        // 100 per second.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["frames_per_s"] = static_cast<double>(frames) / seconds;
    sim::world().reset();
}

void VirtualClock(benchmark::State& state) {
    const Channel channel = connectSensor();
    if (channel.device < 0 || !startStream(channel, static_cast<int>(state.range(0)))) {
        state.SkipWithError("Sensor_01 could not be connected");
        return;
    }
    uint64_t frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        const uint64_t before = g_frames.load();
        const auto start = std::chrono::steady_clock::now();
        sim::world().advance(10s);
        frames += g_frames.load() - before;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["frames_per_s"] = static_cast<double>(frames) / seconds;
    // The 10.0 must match the step passed to advance. At 100 Hz, 1000 frames per iteration give
    // 100 here, however fast the machine is.
    state.counters["frames_per_virtual_s"] = static_cast<double>(frames) / (10.0 * state.iterations());
    sim::world().reset();
}

// Each iteration sleeps for a second, so three are fixed per rate. Real time is used because a
// sleeping thread uses hardly any CPU time.
BENCHMARK(RealClock)
    ->Arg(100)
    ->Arg(sim::kMaxRateHz)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// The iteration count is left to the library, since virtual seconds need no waiting.
BENCHMARK(VirtualClock)->Arg(100)->Arg(sim::kMaxRateHz)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
