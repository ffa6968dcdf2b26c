#include "server_config.h"

#include <rapidjson/error/en.h>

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

}  // namespace

std::optional<ServerPorts> readServerConfig() {
    const std::filesystem::path path = configFilePath();
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        std::printf("config file not exist.\r\n");
        return ServerPorts{};
    }
    std::printf("config file exist.\r\n");
    std::vector<char> text = readWholeFile(path);
    const ServerPortsParse parse = parseServerPorts(text.data());
    if (!parse.ports) {
        // The server is not set up; one line says why, so that its silence is not a mystery.
        std::printf("config file %s is not JSON (offset %zu): %s The command server is not set up.\r\n",
                    path.c_str(), parse.failure.Offset(), rapidjson::GetParseError_En(parse.failure.Code()));
    }
    return parse.ports;
}

}  // namespace trelvano::sdk
