// A host of the SDK that ends while a connect is still running, as the GUI does when File > 退出
// (or a window close) comes while the SDK's command thread waits for BlueZ to answer "connect":
// scans, starts the connect of the named sensor on a thread of its own, waits for a byte on its
// standard input and ends with std::exit(0).
// Usage: bluez_exit_connecting_helper <scan ms> <sensor name>
#include <TrelvanoBle_SDK.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    if (QRX_SDK_ScanDevice(std::atoi(argv[1])) != 0) return 3;
    const BLEDevices_TypeDef* table = QRX_SDK_getBleDevs();
    int index = 0;
    while (index < 128 && table[index].valid && std::strcmp(table[index].name, argv[2]) != 0) ++index;
    if (index == 128 || !table[index].valid) return 9;
    std::thread([index] { QRX_SDK_ConnectDeviceByIndex(index, nullptr); }).detach();
    char go = 0;
    if (read(STDIN_FILENO, &go, 1) != 1) return 4;
    std::exit(0);
}
