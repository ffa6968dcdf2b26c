// Bluetooth address texts ("C4:7F:0E:21:5A:01"), as BlueZ, the kernel and device ids write them.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace trelvano::ble::bluez {

// Same address, whatever the case of its hex digits.
inline bool sameAddress(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

}  // namespace trelvano::ble::bluez
