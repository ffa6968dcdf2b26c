#include "support/sdk_command_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <trelvano/loopback_address.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReceiveBufferBytes = 32768;
constexpr int kDatagramBytes = 1500;

// Guards every socket below and g_owedReplies; held for the whole of an exchange.
std::mutex g_exchangeMutex;

int g_udpRxSocket = -1;
bool g_udpRxBound = false;
int g_udpTxSocket = -1;
bool g_udpTxCreated = false;
uint16_t g_udpTxPort = 0;
// Replies still to come for commands whose exchange timed out. The SDK answers in command
// order, so the next replies to arrive are theirs.
int g_owedReplies = 0;

int msUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Sends length bytes to the SDK's command port: 0 when handed to the socket, else -1.
int udpSendData(const char* data, int length) {
    if (!g_udpTxCreated || g_udpTxSocket < 0) {
        std::printf("Socket tx not established.\r\n");
        return -1;
    }
    if (data == nullptr || length == 0) return -1;
    const sockaddr_in address = trelvano::loopbackAddress(g_udpTxPort);
    sendto(g_udpTxSocket, data, static_cast<size_t>(length), 0, reinterpret_cast<const sockaddr*>(&address),
           sizeof address);
    return 0;
}

// Waits up to timeoutMs on the bound receive socket for one datagram and copies it to out
// (kDatagramBytes): 0 with *length set, or -1 on time-out or error.
int udpRecvData(int timeoutMs, void* out, int* length) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd waiting{g_udpRxSocket, POLLIN, 0};
        const int ready = poll(&waiting, 1, msUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return -1;
        char buffer[kDatagramBytes] = {};
        const ssize_t received = recv(g_udpRxSocket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (received < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return -1;
        }
        *length = static_cast<int>(received);
        std::copy(buffer, buffer + received, static_cast<char*>(out));
        std::printf("Rxlen:%d\r\n", *length);
        return 0;
    }
}

// Drops what arrived while no exchange was waiting: late replies and strays.
void dropWaitingDatagrams() {
    char buffer[kDatagramBytes];
    for (;;) {
        const ssize_t received = recv(g_udpRxSocket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (received < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (g_owedReplies > 0) --g_owedReplies;
        std::printf("Dropped a waiting datagram of %d bytes\r\n", static_cast<int>(received));
    }
}

SdkCommandReply replyOf(const unsigned char* bytes, int length) {
    SdkCommandReply reply;
    reply.received = length > 0;
    reply.length = length;
    uint32_t value = 0xFFFFFFFFu;
    for (int i = 0; i < std::min(length, 4); ++i) {
        value &= ~(0xFFu << (8 * i));
        value |= uint32_t{bytes[i]} << (8 * i);
    }
    reply.result = static_cast<int32_t>(value);
    return reply;
}

}  // namespace

int udpBindRxSocket(int port) {
    std::lock_guard<std::mutex> lock(g_exchangeMutex);
    if (g_udpRxBound) return 0;
    if (g_udpRxSocket >= 0) close(g_udpRxSocket);
    g_udpRxSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int bufferBytes = kReceiveBufferBytes;
    setsockopt(g_udpRxSocket, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    const uint16_t bound = static_cast<uint16_t>(port);  // what the socket binds, as printed
    const sockaddr_in address = trelvano::loopbackAddress(bound);
    if (g_udpRxSocket < 0 ||
        bind(g_udpRxSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::printf("Bind local port %d failed!\r\n", bound);
        std::printf("Port %d is occupied!\r\n", bound);
        return -1;
    }
    g_udpRxBound = true;
    std::printf("Bind local port %d OK! Used as client rx port.\r\n", bound);
    return 0;
}

int udpCreateTxSocket(int port) {
    std::lock_guard<std::mutex> lock(g_exchangeMutex);
    if (g_udpTxCreated) return -1;
    g_udpTxCreated = true;
    g_udpTxPort = static_cast<uint16_t>(port);
    g_udpTxSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (g_udpTxSocket < 0) {
        std::printf("socket failed,Error Code:%d\n", errno);
        return -1;
    }
    return 0;
}

SdkCommandReply sdkCommandExchange(const std::string& command, int timeoutMs,
                                   const std::function<void()>& beforeSend) {
    std::lock_guard<std::mutex> lock(g_exchangeMutex);
    // A command whose reply could not be received is not sent.
    if (!g_udpRxBound) return {};
    dropWaitingDatagrams();
    if (beforeSend) beforeSend();
    if (udpSendData(command.data(), static_cast<int>(command.size())) != 0) return {};

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    unsigned char buffer[kDatagramBytes] = {};
    for (;;) {
        int length = 0;
        if (udpRecvData(msUntil(deadline), buffer, &length) != 0) {
            ++g_owedReplies;
            return {};
        }
        if (g_owedReplies == 0) return replyOf(buffer, length);
        --g_owedReplies;
        std::printf("Dropped the late reply of an earlier command\r\n");
    }
}
