#include "server_config.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace trelvano::sdk {
namespace {

std::filesystem::path configFilePath() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return executable.parent_path() / "config.json";
}

// The file's bytes followed by a NUL, ready for in-place parsing; empty text when it cannot be
// read, which then fails to parse like an empty file.
std::vector<char> readWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    text.push_back('\0');
    return text;
}

uint16_t portMember(const rapidjson::Document& document, const char* key, const char* missingText,
                    uint16_t fallback) {
    if (document.IsObject()) {
        const auto member = document.FindMember(key);
        if (member != document.MemberEnd() && member->value.IsInt()) {
            return static_cast<uint16_t>(member->value.GetInt());
        }
    }
    std::printf("%s", missingText);
    return fallback;
}

}  // namespace

std::optional<ServerPorts> readServerConfig() {
    const std::filesystem::path path = configFilePath();
    std::error_code error;
    ServerPorts ports;
    if (!std::filesystem::exists(path, error)) {
        std::printf("config file not exist.\r\n");
        return ports;
    }
    std::printf("config file exist.\r\n");
    std::vector<char> text = readWholeFile(path);
    rapidjson::Document document;
    document.ParseInsitu(text.data());
    if (document.HasParseError()) return std::nullopt;
    ports.txPort = portMember(document, "serverTxPort", "serverTxPort not exist", ports.txPort);
    ports.rxPort = portMember(document, "serverRxPort", "serverRxPort not exist", ports.rxPort);
    return ports;
}

}  // namespace trelvano::sdk
