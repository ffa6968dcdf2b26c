/*
 * Answers the sensor's text commands by matching strings, without a general JSON parser. reply()
 * strips the padding, cuts out the command and hands it to query(), or to set() when a value
 * follows. Two switches are the only state a command can change; the other answers are constants
 * or come from the serial number and the fusion mode passed in.
 */
#include "json_commands.h"

#include "motion_model.h"
#include "sensor_protocol.h"

#include <cctype>
#include <cstdio>

namespace trelvano::ble::sim {
namespace {

const std::string kOk = "{\"starsp\":true}";
const std::string kFail = "{\"starsp\":false}";
const std::string kCommandPrefix = "{\"stacmd\":\"";
const std::string kSetValue = ",\"setValue\":";

// Blanks inside strings must survive because commands contain them, as in "staconfig sn". A quote
// right after a backslash does not end the string.
std::string withoutBlanksOutsideStrings(const std::string& text) {
    std::string out;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' && (i == 0 || text[i - 1] != '\\')) inString = !inString;
        if (inString || !std::isspace(static_cast<unsigned char>(c))) out += c;
    }
    return out;
}

// json is inserted as it stands, so text values must go through quoted() first, while numbers,
// booleans and arrays are passed bare.
std::string member(const std::string& key, const std::string& json) {
    return "{\"starsp\":true,\"" + key + "\":" + json + "}";
}

// Adds no escapes, so the text must not contain quotes or backslashes; the hex digits and fixed
// words passed here have none.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }
std::string boolean(bool value) { return value ? "true" : "false"; }

std::string hex8(uint32_t value) {
    // Eight digits and the terminating NUL: 0x1A2B becomes 00001a2b.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

// %g keeps up to six significant digits and drops trailing zeros, so 0.50 is written as 0.5.
std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string triple(const Vec3f& v) {
    return "[" + number(v[0]) + "," + number(v[1]) + "," + number(v[2]) + "]";
}

const char* const kSelfTests[] = {"fusion -imuselftest",   "fusion accelrawselftest", "fusion accelselftest",
                                  "fusion laccelselftest", "fusion gyrorawselftest",  "fusion gyroselftest"};

}  // namespace

// Returning nothing means the text was not a command object at all, whereas kFail means it was one
// that could not be carried out. The caller can tell the two apart.
std::optional<std::string> JsonCommands::reply(std::string text, uint8_t fusionMode) {
    while (!text.empty() && text.back() == '\0') text.pop_back();
    // Once blanks are gone, the fixed prefixes can be compared character by character. An empty
    // text fails the prefix test first, so back() is not called on it.
    text = withoutBlanksOutsideStrings(text);
    if (text.compare(0, kCommandPrefix.size(), kCommandPrefix) != 0 || text.back() != '}')
        return std::nullopt;
    const size_t end = text.find('"', kCommandPrefix.size());
    if (end == std::string::npos) return std::nullopt;
    const std::string command = text.substr(kCommandPrefix.size(), end - kCommandPrefix.size());
    const std::string rest = text.substr(end + 1);
    if (rest == "}") return query(command, fusionMode);
    if (rest.compare(0, kSetValue.size(), kSetValue) == 0) {
        // Cuts off the prefix and the closing brace. For ,"setValue":true} that is 17 - 12 - 1 = 4
        // characters, "true". The length cannot go below zero, since the text is known to end in a
        // brace that the prefix does not contain.
        return set(command, rest.substr(kSetValue.size(), rest.size() - kSetValue.size() - 1));
    }
    return kFail;
}

// Changes nothing: even "fusion -suspend" and "fusion -start" just return a fixed word and leave
// the data stream alone.
std::string JsonCommands::query(const std::string& command, uint8_t fusionMode) const {
    if (command == "staconfig sn") return member("sn", quoted(hex8(serialNumber_)));
    if (command == "staconfig nrfen") return member("nrfen", boolean(nrfEnabled_));
    if (command == "staconfig AutoPowerOff") return member("AutoPowerOff", boolean(autoPowerOff_));
    if (command == "staconfig AutoPowerOffSecond") return member("AutoPowerOffSecond", "300");
    if (command == "fusion -suspend") return member("fusion", quoted("Suspend"));
    if (command == "fusion -start") return member("fusion", quoted("Running"));
    if (command == "sensorstatus -version") return member("version", quoted("1.1"));
    if (command == "sensormixalgconfig FusionMode") {
        return member("FusionMode", quoted(fusionMode == proto::kFusionSixAxis ? "6-Axis" : "9-Axis"));
    }
    if (command == "sensormixalgconfig FusionFreqHz") return member("FusionFreqHz", "100");
    if (command == "sensormixalgconfig UploadFreqHz") return member("UploadFreqHz", "100");
    if (command == "sensormixalgcaliconfig CaliDate") return member("CaliDate", quoted("2024-03-18"));
    // The calibration answers read shared constants instead of repeating numbers here, so a change
    // to those constants also shows up in the replies.
    if (command == "sensormixalgcaliconfig AccelBias_g")
        return member("AccelBias_g", triple(kAccelErrors.bias));
    if (command == "sensormixalgcaliconfig AccelScall")
        return member("AccelScall", triple(kAccelErrors.scale));
    if (command == "sensormixalgcaliconfig GyroBias_deg")
        return member("GyroBias_deg", triple(kGyroErrors.bias));
    if (command == "sensormixalgcaliconfig GyroScall") return member("GyroScall", triple(kGyroErrors.scale));
    if (command == "sensormixalgcaliconfig MagBias_mGauss")
        return member("MagBias_mGauss", triple(kMagErrors.bias));
    if (command == "sensormixalgcaliconfig MagScall") return member("MagScall", triple(kMagErrors.scale));
    if (command == "sensormixalgcaliconfig MagTrueDip_deg")
        return member("MagTrueDip_deg", number(kFieldDipDeg));
    if (command == "nop") return kOk;
    for (const char* test : kSelfTests) {
        if (command == test) return member("testPass", "true");
    }
    return kFail;
}

// The value is checked before the command, and a refused request leaves both switches as they
// were. The match is exact, so a quoted "true" or a capitalised True fails.
std::string JsonCommands::set(const std::string& command, const std::string& value) {
    if (value != "true" && value != "false") return kFail;
    if (command == "staconfig nrfen") {
        nrfEnabled_ = value == "true";
        return kOk;
    }
    if (command == "staconfig AutoPowerOff") {
        autoPowerOff_ = value == "true";
        return kOk;
    }
    return kFail;
}

}  // namespace trelvano::ble::sim
