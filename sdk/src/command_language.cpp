// The command language of the command server: "scan", "connect", "disconnect", "notify" and
// "send", one command per text, words separated by blanks.
#include <TrelvanoBle_SDK.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sdk_operations.h"

namespace trelvano::sdk {
namespace {

constexpr int kDefaultScanMs = 2000;

// Splits at every blank (0x20 only), dropping empty pieces.
std::vector<std::string> splitAtBlanks(const char* text) {
    std::vector<std::string> tokens;
    std::string token;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c != ' ') {
            token += *c;
        } else if (!token.empty()) {
            tokens.push_back(std::move(token));
            token.clear();
        }
    }
    if (!token.empty()) tokens.push_back(std::move(token));
    return tokens;
}

// Reads a number as std::stoi does (leading white space, a sign and, in base 16, a 0x prefix
// accepted; reading stops at the first other character); prints why when it cannot.
std::optional<int> readNumber(const std::string& token, int base) {
    try {
        return std::stoi(token, nullptr, base);
    } catch (const std::invalid_argument&) {
        std::printf("Invalid_argument\n");
    } catch (const std::out_of_range&) {
        std::printf("Out of range\n");
    }
    return std::nullopt;
}

// Scan times outside 1 to kMaxScanMs are refused by the scan.
int scanCommand(SdkLock& lock, const std::vector<std::string>& tokens) {
    int scanMs = kDefaultScanMs;
    if (tokens.size() > 1) {
        const std::optional<int> value = readNumber(tokens[1], 10);
        if (value && *value != 0) scanMs = *value;
    }
    return scanDevices(lock, scanMs);
}

int sendCommand(const SdkLock& lock, const std::vector<std::string>& tokens) {
    const std::string& name = tokens[1];
    // Sized by the token count (at least 2), so the data pointer is never NULL, not even for a
    // write of no bytes.
    std::vector<uint8_t> bytes(tokens.size());
    int count = 0;
    for (size_t i = 2; i < tokens.size(); ++i) {
        if (const std::optional<int> value = readNumber(tokens[i], 16))
            bytes[count++] = static_cast<uint8_t>(*value);
    }
    writeCharacteristicByName(lock, name.c_str(), static_cast<int>(name.size()), bytes.data(), count);
    return 0;
}

// The whole command runs under the SDK lock, so that the device its name finds is the device it
// works on.
int runCommand(const std::vector<std::string>& tokens) {
    if (tokens.empty()) return -1;
    SdkLock lock = lockSdk();
    const std::string& word = tokens[0];
    if (word == "scan") return scanCommand(lock, tokens);
    if (tokens.size() < 2) return -1;
    const std::string& name = tokens[1];
    const int nameLen = static_cast<int>(name.size());
    // An entry that is connected already answers 0 and keeps its one connection.
    if (word == "connect") return connectDeviceByName(lock, name.c_str(), nameLen, nullptr);
    if (word == "disconnect") return disconnectDeviceByName(lock, name.c_str(), nameLen);
    // The notify answer is a byte: 255 when no device matches.
    if (word == "notify")
        return static_cast<uint8_t>(registerNotifyByName(lock, name.c_str(), nameLen, nullptr));
    if (word == "send") return sendCommand(lock, tokens);
    return -1;
}

}  // namespace
}  // namespace trelvano::sdk

extern "C" int QRX_SDK_processUserCmd(const char* cmd, int /*len: the text ends at its NUL*/) {
    if (cmd == nullptr) return -1;
    try {
        return trelvano::sdk::runCommand(trelvano::sdk::splitAtBlanks(cmd));
    } catch (const std::exception&) {
        return -1;
    }
}
