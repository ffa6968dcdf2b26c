// The replies with a fixed layout: firmware information 0x02, upload answer 0x25, real-time
// answer 0x2E and the two-byte [code, status] replies.
#pragma once

#include "recording_store.h"

#include <cstdint>
#include <vector>

namespace trelvano::ble::sim {

struct FirmwareInfo {
    uint32_t factoryVersion = 0;
    uint32_t serialNumber = 0;
    uint8_t memoryMB = 0;
    uint32_t bleVersion = 0;
    uint8_t fusionMode = 0;
    uint8_t batteryPercent = 0;
};

std::vector<uint8_t> firmwareInfoReply(const FirmwareInfo& info);
// Status kStatusOk describes the stored recording; any other status leaves the fields zero.
std::vector<uint8_t> uploadReply(uint8_t status, const RecordingStore& store);
std::vector<uint8_t> realtimeReply(uint8_t status, uint8_t rate, uint16_t contentFlags);
std::vector<uint8_t> statusReply(uint8_t command, uint8_t status);

}  // namespace trelvano::ble::sim
