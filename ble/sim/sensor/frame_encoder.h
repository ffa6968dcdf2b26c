// Builds data frames (real-time 0x2F, record 0x27): header, then every group that
// contentFlags names, in ascending bit order.
#pragma once

#include "motion_model.h"

#include <cstdint>
#include <vector>

namespace trelvano::ble::sim {

struct MagStatus {
    uint8_t state = 0;    // 0 six-axis, 1 nine-axis calibrated, 2 nine-axis calibration ongoing
    uint8_t percent = 0;  // calibration progress
    uint16_t disturbance = 0;
};

struct FrameContent {
    MotionSample motion;
    uint8_t battery = 0;  // percent
    MagStatus magStatus;
};

struct FrameHeader {
    uint8_t code = 0;
    uint32_t frameNumber = 0;  // 24 bits are sent
    uint8_t rate = 0;
    uint16_t contentFlags = 0;  // bits 13 to 15 are not sent
};

std::vector<uint8_t> encodeFrame(const FrameHeader& header, const FrameContent& content);

}  // namespace trelvano::ble::sim
