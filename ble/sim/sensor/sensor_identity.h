// What tells the simulated sensors apart: their motion, body part and battery charge, from the
// advertised name "Sensor_NN", and their serial number, from the Bluetooth address.
#pragma once

#include <cstdint>
#include <string>

namespace trelvano::ble::sim {

struct SensorIdentity {
    int number = 0;        // NN of "Sensor_NN"; 0 for any other name
    uint8_t bodyPart = 0;  // 0x0B hip (01), 0x13 left foot (02), 0x14 right foot (03), else 0 unknown
    uint8_t batteryAtStart = 100;
};

SensorIdentity identityOf(const std::string& name);

// A sensor's own serial number, from its Bluetooth address "C4:7F:0E:21:5A:01": the batch
// number 0x1403 in the high 16 bits, the address's last two bytes in the low 16 (0x14035A01).
// Characters that are not hex digits are skipped.
uint32_t serialNumberOf(const std::string& address);

// Shared by every simulated sensor.
constexpr uint32_t kFactoryFirmwareVersion = 0x01010000;
constexpr uint32_t kBleFirmwareVersion = 0x05000301;

}  // namespace trelvano::ble::sim
