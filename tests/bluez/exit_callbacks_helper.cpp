// A host of the SDK that gives it real callbacks, as a Python program through ctypes does: scans
// until it has heard every named sensor, connects each with a connection callback, subscribes to
// its notifications and waits for its answer to a firmware-information request; then tears down
// what its callbacks use (as a host whose runtime ends before the exit handlers run) and ends as
// told: "exit" (std::exit(0)), "return" (from main) or "exit-in-callback" (std::exit(0) from the
// notification callback that brings the last answer). A callback that runs after that ends the
// process with status 4; the other statuses above 0 say which step failed. Only atomics are
// shared, so nothing the exit handlers destroy is in use meanwhile.
// Usage: bluez_exit_callbacks_helper <how> <scan ms> <sensor name>...
#include <TrelvanoBle_SDK.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr int kSensorServiceIndex = 2;  // 0x1800, 0x1801, 0x000A
constexpr int kNotifyCharIndex = 1;     // 0x000C, 0x000B
constexpr int kCommandCharIndex = 0;
constexpr uint8_t kFirmwareInfoRequest = 0x01;
constexpr auto kReplyWait = std::chrono::seconds(10);
constexpr int kScans = 100;

std::atomic<bool> g_tornDown{false};
std::atomic<bool> g_exitInCallback{false};
std::atomic<int> g_replies{0};
std::atomic<int> g_expected{0};

void lateCallback() {
    static const char text[] = "a callback ran after the program had ended\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, sizeof text - 1);
    _exit(4);
}

void onConnection(void*, uint8_t) {
    if (g_tornDown) lateCallback();
}

void onNotification(BLENotifyContext_TypeDef*, const uint8_t*, uint32_t) {
    if (g_tornDown) lateCallback();
    if (++g_replies == g_expected && g_exitInCallback) {
        g_tornDown = true;
        std::exit(0);
    }
}

int indexOf(const char* name) {
    const BLEDevices_TypeDef* table = QRX_SDK_getBleDevs();
    for (int i = 0; i < 128 && table[i].valid; ++i) {
        if (std::strcmp(table[i].name, name) == 0) return i;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string how = argv[1];
    g_exitInCallback = how == "exit-in-callback";
    g_expected = argc - 3;
    // The scan runs on the real clock; on a loaded machine it may end before the radio was heard,
    // so the helper scans again until the table lists every sensor.
    for (int scan = 0;
         !std::all_of(argv + 3, argv + argc, [](const char* name) { return indexOf(name) >= 0; }); ++scan) {
        if (scan == kScans) return 9;
        if (QRX_SDK_ScanDevice(std::atoi(argv[2])) != 0) return 3;
    }
    for (int i = 3; i < argc; ++i) {
        const int index = indexOf(argv[i]);
        if (QRX_SDK_ConnectDeviceByIndex(index, onConnection) != 0) return 5;
        if (QRX_SDK_registBleNotify(index, kSensorServiceIndex, kNotifyCharIndex, onNotification) != 0)
            return 6;
        if (QRX_SDK_getBleWriteResult(index, kSensorServiceIndex, kCommandCharIndex, &kFirmwareInfoRequest,
                                      1) != 0)
            return 7;
    }
    const auto deadline = std::chrono::steady_clock::now() + kReplyWait;
    while (g_exitInCallback || g_replies < g_expected) {
        if (std::chrono::steady_clock::now() > deadline) return 8;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    g_tornDown = true;
    if (how == "exit") std::exit(0);
    return 0;
}
