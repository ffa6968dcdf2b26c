// One simulated sensor on a fake link, connected and on a virtual clock.
#pragma once

#include "fake_link.h"
#include "frame_reader.h"

#include <trelvano/ble/sim_sensor.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace trelvano::ble::sim::test {

class SensorFixture {
public:
    explicit SensorFixture(const std::string& name = "Sensor_01",
                           const std::string& address = "C4:7F:0E:21:5A:01")
        : firmware(std::dynamic_pointer_cast<SensorFirmware>(makeSensorFirmware(name, address))),
          link(firmware) {
        link.connect();
    }

    // Writes a command and returns the notifications it caused at once.
    std::vector<std::vector<uint8_t>> send(const std::vector<uint8_t>& command) {
        const size_t before = link.notes.size();
        link.write(command);
        std::vector<std::vector<uint8_t>> replies;
        for (size_t i = before; i < link.notes.size(); ++i) replies.push_back(link.notes[i].bytes);
        return replies;
    }
    // The single reply to a command (fails the test when there is not exactly one).
    std::vector<uint8_t> reply(const std::vector<uint8_t>& command) {
        const auto replies = send(command);
        EXPECT_EQ(replies.size(), 1u);
        return replies.empty() ? std::vector<uint8_t>{} : replies.front();
    }
    // Real-time request for rate and content; returns the 0x2E reply.
    std::vector<uint8_t> stream(uint8_t rate, uint16_t content) {
        return reply({0x2D, rate, static_cast<uint8_t>(content), static_cast<uint8_t>(content >> 8)});
    }
    std::vector<std::vector<uint8_t>> frames(uint8_t code = 0x2F) const {
        std::vector<std::vector<uint8_t>> out;
        for (const Notification& n : link.withCode(code)) out.push_back(n.bytes);
        return out;
    }

    std::shared_ptr<SensorFirmware> firmware;
    FakeLink link;
};

}  // namespace trelvano::ble::sim::test
