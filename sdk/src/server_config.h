// The command server's two ports from "config.json" beside the executable.
#pragma once

#include <cstdint>
#include <optional>

namespace trelvano::sdk {

struct ServerPorts {
    uint16_t txPort = 50010;  // where replies go on 127.0.0.1: the client's receive port
    uint16_t rxPort = 50011;  // the server's receive port
};

// Reads "config.json" and prints what it finds. A missing file, a top level that is not an
// object and a missing or non-integer member give the defaults; nullopt when the file does not
// parse.
std::optional<ServerPorts> readServerConfig();

}  // namespace trelvano::sdk
