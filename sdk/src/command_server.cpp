#include "command_server.h"

#include <TrelvanoBle_SDK.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "server_config.h"

namespace trelvano::sdk {
namespace {

constexpr int kReceiveBufferBytes = 32768;
constexpr size_t kCommandBufferBytes = 32768;
// The buffer keeps one byte more than a command may fill, so the text is always NUL-terminated.
constexpr size_t kLongestCommand = kCommandBufferBytes - 1;
// How long the thread rests after a failed receive before it tries again.
constexpr int kRetryPauseMs = 100;

enum BindState : int { kUnbound = 0, kBound = 1, kThreadRunning = 2 };

struct ReplySocket {
    bool created = false;  // stays true when the socket could not be made (fd -1): sends then fail
    int fd = -1;
};

using CommandCallback = void (*)(const char* text, int length);

// Set up and stopped under g_serverMutex. The receive thread uses the sockets, the reply port and
// the command callback, which are all set before it starts and stay as they are while it runs.
std::mutex g_serverMutex;
int g_serverSocket = -1;
BindState g_serverBindState = kUnbound;
ReplySocket g_replySocket;
uint16_t g_replyPort = 0;
std::atomic<CommandCallback> g_commandCallback{nullptr};
std::atomic<unsigned long> g_commandCount{0};
int g_stopEvent = -1;  // readable once the receive thread is to end
// A plain pointer, so that the thread object outlives every static destructor that stops it.
std::thread* g_serverThread = nullptr;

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

int sendResult(int32_t result) {
    const uint32_t value = static_cast<uint32_t>(result);
    const uint8_t reply[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return sendReply(reply);
}

void onNetworkCommand(const char* text, int length) {
    std::printf("\r\nCommand from network:\r\n/****/\r\n%s\r\n/****/\r\n", text);
    sendResult(QRX_SDK_processUserCmd(text, length));
}

// A datagram longer than a command may be: its tail would be lost, and what is left might read
// as another command, so none of it runs.
void refuseTruncatedCommand(ssize_t length) {
    std::printf("\r\nCommand from network refused: %zd bytes, longer than %zu.\r\n", length, kLongestCommand);
    sendResult(-1);
}

bool stopRequested(int stopEvent, int waitMs) {
    pollfd stop{stopEvent, POLLIN, 0};
    return poll(&stop, 1, waitMs) > 0;
}

// Waits until a datagram is waiting (true) or the thread is to end (false).
bool waitForDatagram(int serverSocket, int stopEvent) {
    for (;;) {
        pollfd waiting[2] = {{stopEvent, POLLIN, 0}, {serverSocket, POLLIN, 0}};
        if (poll(waiting, 2, -1) < 0) {
            if (errno != EINTR && stopRequested(stopEvent, kRetryPauseMs)) return false;
            continue;
        }
        if (waiting[0].revents != 0) return false;
        if (waiting[1].revents != 0) return true;
    }
}

// Runs every datagram through the command callback, one at a time, in arrival order.
void commandServerThread(int serverSocket, int stopEvent) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCommandBufferBytes]());
    if (!buffer) return;
    while (waitForDatagram(serverSocket, stopEvent)) {
        // MSG_TRUNC: the result is the datagram's whole length, even where the buffer took less.
        const ssize_t length =
            recvfrom(serverSocket, buffer.get(), kLongestCommand, MSG_TRUNC | MSG_DONTWAIT, nullptr, nullptr);
        if (length < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            std::printf("recvfrom error no: %d.", static_cast<int>(length));
            // A receive that keeps failing must not spin a core.
            if (stopRequested(stopEvent, kRetryPauseMs)) break;
            continue;
        }
        ++g_commandCount;
        if (static_cast<size_t>(length) > kLongestCommand) {
            refuseTruncatedCommand(length);
        } else if (const CommandCallback callback = g_commandCallback.load()) {
            callback(buffer.get(), static_cast<int>(length));
        }
        std::memset(buffer.get(), 0, kCommandBufferBytes);
    }
}

int bindRxSocket(uint16_t port) {
    if (g_serverSocket >= 0) close(g_serverSocket);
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

void closeSocket(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

int setUpCommandServer() {
    const std::lock_guard<std::mutex> lock(g_serverMutex);
    const std::optional<ServerPorts> ports = readServerConfig();
    if (!ports) return -1;
    if (!g_replySocket.created) createReplySocket(ports->txPort);
    if (g_serverBindState == kUnbound) bindRxSocket(ports->rxPort);
    g_commandCallback = onNetworkCommand;
    return 0;
}

void startCommandServer() {
    const std::lock_guard<std::mutex> lock(g_serverMutex);
    if (g_serverBindState != kBound) return;
    g_stopEvent = eventfd(0, EFD_CLOEXEC);
    if (g_stopEvent < 0) return;
    try {
        g_serverThread = new std::thread(commandServerThread, g_serverSocket, g_stopEvent);
        g_serverBindState = kThreadRunning;
    } catch (const std::system_error&) {
        closeSocket(g_stopEvent);
    }
}

void stopCommandServer() {
    std::unique_lock<std::mutex> lock(g_serverMutex);
    if (g_serverThread != nullptr) {
        const uint64_t stop = 1;
        if (write(g_stopEvent, &stop, sizeof stop) != sizeof stop) return;
        std::thread* const thread = g_serverThread;
        g_serverThread = nullptr;
        // Only the thread itself could not join it; it runs no user code, so exit() never starts
        // there, but it must not hang if it did.
        if (thread->get_id() == std::this_thread::get_id()) {
            thread->detach();
            delete thread;
            return;
        }
        lock.unlock();
        thread->join();
        delete thread;
        lock.lock();
    }
    closeSocket(g_stopEvent);
    closeSocket(g_serverSocket);
    closeSocket(g_replySocket.fd);
    g_replySocket.created = false;
    g_serverBindState = kUnbound;
    g_commandCallback = nullptr;
}

}  // namespace trelvano::sdk
