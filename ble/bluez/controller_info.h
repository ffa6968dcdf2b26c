// The controller's core version and LE support from the kernel's Bluetooth management interface
// (Read Controller Information), which answers without privileges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace trelvano::ble::bluez {

struct ControllerInfo {
    std::string address;  // "AA:BB:CC:DD:EE:FF"
    uint8_t version = 0;  // core version code: 9 = 5.0
    bool lowEnergy = false;
};

// The controller with that address (compared without case); nullopt when the interface cannot be
// read (no Bluetooth in the kernel, sockets refused) or no controller has the address.
std::optional<ControllerInfo> readControllerInfo(const std::string& address);

// The return parameters of a Read Controller Information reply; nullopt when too short.
std::optional<ControllerInfo> parseControllerInfo(const uint8_t* data, size_t length);

}  // namespace trelvano::ble::bluez
