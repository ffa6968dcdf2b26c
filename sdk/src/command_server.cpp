#include "command_server.h"

#include <TrelvanoBle_SDK.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "server_config.h"

namespace trelvano::sdk {
namespace {

constexpr int kReceiveBufferBytes = 32768;
constexpr size_t kCommandBufferBytes = 32768;

enum BindState : int { kUnbound = 0, kBound = 1, kThreadRunning = 2 };

struct ReplySocket {
    bool created = false;  // stays true when the socket could not be made (fd -1): sends then fail
    int fd = -1;
};

using CommandCallback = void (*)(const char* text, int length);

std::atomic<int> g_serverSocket{-1};
std::atomic<int> g_serverBindState{kUnbound};
ReplySocket g_replySocket;
uint16_t g_replyPort = 0;
std::atomic<CommandCallback> g_commandCallback{nullptr};
std::atomic<unsigned long> g_commandCount{0};

sockaddr_in loopbackAddress(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int createReplySocket(uint16_t port) {
    if (g_replySocket.created) return -1;
    g_replyPort = port;
    g_replySocket = {true, socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    if (g_replySocket.fd < 0) {
        std::printf("socket failed,Error Code:%d\n", errno);
        return -1;
    }
    return 0;
}

// Sends the 4 bytes at data to 127.0.0.1:g_replyPort.
int sendReply(const uint8_t* data) {
    if (!g_replySocket.created) {
        std::printf("Socket tx not established.\r\n");
        return -1;
    }
    if (data == nullptr) return -1;
    const sockaddr_in address = loopbackAddress(g_replyPort);
    const ssize_t sent =
        sendto(g_replySocket.fd, data, 4, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return sent == 4 ? 0 : -1;
}

void onNetworkCommand(const char* text, int length) {
    std::printf("\r\nCommand from network:\r\n/****/\r\n%s\r\n/****/\r\n", text);
    const uint32_t result = static_cast<uint32_t>(QRX_SDK_processUserCmd(text, length));
    const uint8_t reply[4] = {static_cast<uint8_t>(result), static_cast<uint8_t>(result >> 8),
                              static_cast<uint8_t>(result >> 16), static_cast<uint8_t>(result >> 24)};
    sendReply(reply);
}

// Runs every datagram through the command callback, one at a time, in arrival order; the
// buffer keeps one byte more than a datagram may fill, so the text is always NUL-terminated.
void commandServerThread() {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCommandBufferBytes]());
    if (!buffer) return;
    while (g_serverSocket.load() >= 0) {
        const ssize_t length =
            recvfrom(g_serverSocket.load(), buffer.get(), kCommandBufferBytes - 1, 0, nullptr, nullptr);
        if (length < 0) {
            std::printf("recvfrom error no: %d.", static_cast<int>(length));
            continue;
        }
        ++g_commandCount;
        if (const CommandCallback callback = g_commandCallback.load()) {
            callback(buffer.get(), static_cast<int>(length));
        }
        std::memset(buffer.get(), 0, kCommandBufferBytes);
    }
}

int bindRxSocket(uint16_t port) {
    if (g_serverSocket.load() >= 0) close(g_serverSocket.load());
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    g_serverSocket = fd;
    const int bufferBytes = kReceiveBufferBytes;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    const sockaddr_in address = loopbackAddress(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::printf("Bind local port %d failed!\r\n", port);
        std::printf("Port %d is occupied!\r\n", port);
        return -1;
    }
    g_serverBindState = kBound;
    std::printf("Bind local port %d OK! Used as server rx port.\r\n", port);
    return 0;
}

// Binds the receive socket (unless bound) and starts the receive thread (unless running): 0
// when bound and running, else a negative value.
int bindServerRxSocket(uint16_t port) {
    int result = 0;
    if (g_serverBindState == kUnbound) result = bindRxSocket(port);
    if (g_serverBindState == kBound) {
        try {
            std::thread(commandServerThread).detach();
            g_serverBindState = kThreadRunning;
        } catch (const std::system_error&) {
            result -= 1;
        }
    }
    return result;
}

}  // namespace

int startCommandServer() {
    const std::optional<ServerPorts> ports = readServerConfig();
    if (!ports) return -1;
    if (!g_replySocket.created) createReplySocket(ports->txPort);
    bindServerRxSocket(ports->rxPort);
    g_commandCallback = onNetworkCommand;
    return 0;
}

}  // namespace trelvano::sdk
