// The sensor's JSON test commands: {"stacmd":"<command>"} or
// {"stacmd":"<command>","setValue":<value>}, answered with one JSON object that starts with
// "starsp". Blanks outside strings are not significant; trailing NUL bytes are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace trelvano::ble::sim {

class JsonCommands {
public:
    // "staconfig sn" answers serialNumber as 8 lower-case hex digits.
    explicit JsonCommands(uint32_t serialNumber) : serialNumber_(serialNumber) {}

    // The reply to text, or nothing when text is no stacmd object. An unknown command, or a
    // setValue the command does not take, is answered with {"starsp":false}.
    std::optional<std::string> reply(std::string text, uint8_t fusionMode);

private:
    std::string query(const std::string& command, uint8_t fusionMode) const;
    std::string set(const std::string& command, const std::string& value);

    uint32_t serialNumber_;
    bool nrfEnabled_ = true;
    bool autoPowerOff_ = false;
};

}  // namespace trelvano::ble::sim
