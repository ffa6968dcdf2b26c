// The command server's two ports from "config.json" beside the executable.
#pragma once

#include <optional>

#include "trelvano/server_ports_config.h"

namespace trelvano::sdk {

// Reads "config.json" and prints what it finds. A missing file gives the defaults, a file that
// parses the ports by trelvano::serverPortsOf; nullopt, with a line naming the file, the reason
// and its offset, when the file does not parse.
std::optional<ServerPorts> readServerConfig();

}  // namespace trelvano::sdk
