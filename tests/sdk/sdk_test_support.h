// Helpers shared by the SDK's tests: a clean simulated world and the device table, besides the
// helpers of command_client.h.
#pragma once

#include <TrelvanoBle_SDK.h>
#include <trelvano/ble/sim.h>

#include <string>

#include "command_client.h"

namespace trelvano::sdk::test {

// The default controller on the virtual clock with the sensors "Sensor_01" to "Sensor_03" (at
// C4:7F:0E:21:5A:01 to 03), and an SDK that has forgotten every device.
ble::sim::World& freshWorld();

// A copy of a field of a packed record: assertions bind references to their arguments, and a
// reference to a packed 8-byte field may be misaligned.
template <typename T>
T valueOf(T field) {
    return field;
}

// A copy of the device table entry at index. The SDK lock is taken once more after the copy, so
// that a command sent later writes the entry after this read, for ThreadSanitizer too (it does not
// see the order a datagram gives).
BLEDevices_TypeDef tableEntry(int index);
std::string entryName(int index);

// Device id of the sim: "<adapter>-<address>".
std::string deviceId(const std::string& address);

}  // namespace trelvano::sdk::test
