// Opens devices through the BlueZ backend with a connection callback, subscribes to each one's
// notifications and waits for its answer to a firmware-information request; then tears down what
// its callbacks use, as a host whose runtime ends before the exit handlers run (a Python program
// through ctypes), and ends as told: "exit" (std::exit(0)) or "return" (from main). A callback
// that runs after that ends the process with status 4.
// Usage: bluez_exit_callbacks_helper <how> <device id>...
#include <trelvano/ble/central.h>
#include <trelvano/ble/sim.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

namespace ble = trelvano::ble;

constexpr uint8_t kFirmwareInfoRequest = 0x01;
constexpr auto kReplyWait = std::chrono::seconds(10);

std::atomic<bool> g_tornDown{false};
std::mutex g_mutex;
std::condition_variable g_replied;
int g_replies = 0;

void lateCallback() {
    static const char text[] = "a callback ran after the program had ended\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, sizeof text - 1);
    _exit(4);
}

void onConnection(ble::DeviceHandle, uint8_t) {
    if (g_tornDown) lateCallback();
}

void onNotification(void*, const uint8_t*, uint32_t) {
    if (g_tornDown) lateCallback();
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_replies;
    g_replied.notify_all();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    ble::Central& central = ble::central();
    const int devices = argc - 2;
    for (int i = 2; i < argc; ++i) {
        ble::DeviceHandle handle = central.openDevice(argv[i], onConnection);
        if (handle == nullptr) return 3;
        if (central.subscribe(handle, ble::sim::kSensorService, ble::sim::kNotifyChar, onNotification,
                              nullptr) != ble::kStatusOk)
            return 5;
        if (central.writeCharacteristic(handle, ble::sim::kSensorService, ble::sim::kCommandChar,
                                        ble::kWriteWithoutResponse, &kFirmwareInfoRequest,
                                        1) != ble::kStatusOk)
            return 6;
    }
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        if (!g_replied.wait_for(lock, kReplyWait, [devices] { return g_replies >= devices; })) return 7;
    }
    g_tornDown = true;
    if (std::string(argv[1]) == "exit") std::exit(0);
    return 0;
}
