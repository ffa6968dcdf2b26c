// The two ports of the command protocol in "config.json", read by the SDK's server and by the GUI
// program's client with the same keys, defaults and rules, so both ends agree on them.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <cstdio>
#include <optional>

#include "trelvano/json_huge_numbers.h"

namespace trelvano {

struct ServerPorts {
    uint16_t txPort = 50010;  // "serverTxPort": where replies go on 127.0.0.1, the client's receive port
    uint16_t rxPort = 50011;  // "serverRxPort": the server's receive port, the client's destination
};

namespace detail {

// The member key of config when it is an integer; otherwise prints "<key> not exist" (no line
// end) and gives nothing.
inline std::optional<int> integerMember(const rapidjson::Value& config, const char* key) {
    if (config.IsObject()) {
        const auto member = config.FindMember(key);
        if (member != config.MemberEnd() && member->value.IsInt()) return member->value.GetInt();
    }
    std::printf("%s not exist", key);
    return std::nullopt;
}

// A port of 1..65535, or the default, saying why: 0 or a number that does not fit 16 bits would
// bind an ephemeral or a wrapped port that nobody configured.
inline uint16_t portMember(const rapidjson::Value& config, const char* key, uint16_t fallback) {
    const std::optional<int> value = integerMember(config, key);
    if (!value) return fallback;
    if (*value < 1 || *value > 65535) {
        std::printf("%s %d is not a port (1..65535); %u is used.\r\n", key, *value, fallback);
        return fallback;
    }
    return static_cast<uint16_t>(*value);
}

}  // namespace detail

// The ports of an already parsed "config.json". A top level that is not an object has neither
// member. A missing, non-integer or out-of-range member gives its default; the same port for both
// gives both defaults, since the client would otherwise receive its own commands. Every fallback
// is printed.
inline ServerPorts serverPortsOf(const rapidjson::Value& config) {
    const ServerPorts defaults;
    ServerPorts ports;
    ports.txPort = detail::portMember(config, "serverTxPort", defaults.txPort);
    ports.rxPort = detail::portMember(config, "serverRxPort", defaults.rxPort);
    if (ports.txPort == ports.rxPort) {
        std::printf("serverTxPort and serverRxPort are both %u; %u and %u are used.\r\n", ports.txPort,
                    defaults.txPort, defaults.rxPort);
        ports = defaults;
    }
    return ports;
}

// What the text of a "config.json" gives: its ports, or why it is not JSON.
struct ServerPortsParse {
    std::optional<ServerPorts> ports;  // nothing when the text is not JSON
    rapidjson::ParseResult failure;    // then RapidJSON's reason and the offset where it was found
};

// Parses text, the NUL-terminated contents of "config.json", in place (text is changed) and gives
// its ports as serverPortsOf does. A number beyond a double does not make the text unreadable: it
// is no 32-bit integer, so it is read as any other number that is no port. The parse keeps its
// own stack on the heap, so however deeply the file nests it cannot overflow the thread's stack.
inline ServerPortsParse parseServerPorts(char* text) {
    standInForHugeNumbers(text);
    rapidjson::Document document;
    document.ParseInsitu<rapidjson::kParseIterativeFlag>(text);
    if (document.HasParseError())
        return {std::nullopt, {document.GetParseError(), document.GetErrorOffset()}};
    return {serverPortsOf(document), {}};
}

}  // namespace trelvano
