// Another program on the bus, as a desktop Bluetooth panel or bluetoothctl is: a D-Bus connection
// of its own that discovers, connects, reads and subscribes through BlueZ.
#pragma once

#include "bluez/bus_loop.h"

#include <memory>
#include <string>
#include <vector>

namespace trelvano::ble::test {

class OtherClient {
public:
    explicit OtherClient(const std::string& busAddress);

    // Each returns whether BlueZ answered with success.
    bool startDiscovery(const std::string& adapterPath);
    bool stopDiscovery(const std::string& adapterPath);
    bool connect(const std::string& devicePath);
    // Sends Connect and returns at once; the answer is not waited for.
    void connectLater(const std::string& devicePath);
    bool disconnect(const std::string& devicePath);
    bool read(const std::string& characteristicPath, std::vector<uint8_t>& value);

private:
    bool call(const std::string& path, const char* interface, const char* method,
              const bluez::BusLoop::Fill& fill = {}, const bluez::BusLoop::Read& read = {});

    std::unique_ptr<bluez::BusLoop> loop_;
};

}  // namespace trelvano::ble::test
