/*
 * Asks the kernel's management socket for the list of controllers, then reads the information of
 * one after another until an address matches. Socket sends a command and filters the event stream
 * for its answer, and the parser turns the returned bytes into a ControllerInfo. A failure at any
 * step ends as nullopt.
 */
#include "bluez/controller_info.h"

#include "bluez/address.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace trelvano::ble::bluez {
namespace {

constexpr int kHciProtocol = 1;          // BTPROTO_HCI
constexpr uint16_t kNoDevice = 0xFFFF;   // HCI_DEV_NONE: commands for no controller
constexpr uint16_t kControlChannel = 3;  // HCI_CHANNEL_CONTROL: the management interface
constexpr uint16_t kReadIndexList = 0x0003;
constexpr uint16_t kReadInfo = 0x0004;
constexpr uint16_t kCommandComplete = 0x0001;
constexpr uint16_t kCommandStatus = 0x0002;
constexpr uint32_t kLowEnergySetting = 1u << 9;
constexpr size_t kInfoLength = 6 + 1 + 2 + 4 + 4;  // address, version, manufacturer, settings
constexpr int kReplyTimeoutMs = 1000;

// Handed to bind() as raw memory, so the order and width of the fields must match the kernel's HCI
// socket address.
struct HciAddress {
    sa_family_t family;
    uint16_t device;
    uint16_t channel;
};

uint16_t u16At(const uint8_t* data) { return static_cast<uint16_t>(data[0] | data[1] << 8); }

// Each byte is widened before shifting; a top byte of 0x80 or more would not fit a signed int when
// shifted by 24.
uint32_t u32At(const uint8_t* data) {
    return uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
}

// A management socket, closed on destruction.
class Socket {
public:
    Socket() : fd_(socket(AF_BLUETOOTH, SOCK_RAW | SOCK_CLOEXEC, kHciProtocol)) {
        const HciAddress address{AF_BLUETOOTH, kNoDevice, kControlChannel};
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // The return parameters of command for controller index; nullopt on failure.
    std::optional<std::vector<uint8_t>> command(uint16_t opcode, uint16_t index) {
        if (fd_ < 0) return std::nullopt;
        // Opcode, controller index and parameter length, low byte first, with no parameters:
        // kReadInfo for controller 1 is 04 00 01 00 00 00.
        const uint8_t header[6] = {
            uint8_t(opcode), uint8_t(opcode >> 8), uint8_t(index), uint8_t(index >> 8), 0, 0};
        if (write(fd_, header, sizeof header) != static_cast<ssize_t>(sizeof header)) return std::nullopt;
        std::vector<uint8_t> event(1024);
        while (true) {
            pollfd ready{fd_, POLLIN, 0};
            // The timeout covers one wait; an unrelated event starts it anew.
            if (poll(&ready, 1, kReplyTimeoutMs) <= 0) return std::nullopt;
            const ssize_t length = read(fd_, event.data(), event.size());
            // Nine bytes are the least a usable answer has: the 6-byte header, the 2-byte opcode
            // it answers and a status byte. The return parameters start right after them.
            if (length < 9) return std::nullopt;
            const uint16_t code = u16At(&event[0]);
            if ((code != kCommandComplete && code != kCommandStatus) || u16At(&event[6]) != opcode) continue;
            if (code == kCommandStatus || event[8] != 0) return std::nullopt;
            return std::vector<uint8_t>(event.begin() + 9, event.begin() + length);
        }
    }

private:
    int fd_;
};

}  // namespace

std::optional<ControllerInfo> parseControllerInfo(const uint8_t* data, size_t length) {
    if (data == nullptr || length < kInfoLength) return std::nullopt;
    ControllerInfo info;
    char address[18];
    // The address arrives lowest byte first and is printed in reverse; 17 characters and the
    // terminator fill the buffer.
    std::snprintf(address, sizeof address, "%02X:%02X:%02X:%02X:%02X:%02X", data[5], data[4], data[3],
                  data[2], data[1], data[0]);
    info.address = address;
    info.version = data[6];
    // The first settings word starts at 6 + 1 + 2 = 9. It lists what the controller supports, so
    // LE counts even while switched off.
    info.lowEnergy = (u32At(&data[9]) & kLowEnergySetting) != 0;
    return info;
}

std::optional<ControllerInfo> readControllerInfo(const std::string& address) {
    Socket management;
    const auto list = management.command(kReadIndexList, kNoDevice);
    if (!list || list->size() < 2) return std::nullopt;
    // The announced count is capped by the bytes present: a count of 3 in a 6-byte list gives
    // min(3, (6 - 2) / 2) = 2.
    const size_t count = std::min<size_t>(u16At(list->data()), (list->size() - 2) / 2);
    for (size_t i = 0; i < count; ++i) {
        const auto reply = management.command(kReadInfo, u16At(&(*list)[2 + 2 * i]));
        // A controller that fails to answer does not end the search.
        if (!reply) continue;
        auto info = parseControllerInfo(reply->data(), reply->size());
        if (info && sameAddress(info->address, address)) return info;
    }
    return std::nullopt;
}

}  // namespace trelvano::ble::bluez
