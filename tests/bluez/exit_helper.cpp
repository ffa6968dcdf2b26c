// Opens a device through the BlueZ backend and ends as told, for the test of what a process leaves
// behind: "exit" (std::exit(0)), "return" (from main) or "_exit" (no exit handlers at all).
// Usage: bluez_exit_helper <how> <device id>
#include <trelvano/ble/central.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    if (trelvano::ble::central().openDevice(argv[2], nullptr) == nullptr) return 3;
    const std::string how = argv[1];
    if (how == "exit") std::exit(0);
    if (how == "_exit") _exit(0);
    return 0;
}
