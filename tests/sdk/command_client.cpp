/*
 * Gives tests a UDP peer on the loopback, a config file beside the running binary and forked
 * children whose stdout comes back as text. Callers pick ports, write them to the config and build
 * a client, whose constructor takes the reply port before any command goes out.
 */
#include "command_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace trelvano::sdk::test {
namespace {
sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

std::filesystem::path configPath() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "config.json";
}

}  // namespace

std::string captureStdout(const std::function<void()>& body) {
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

uint16_t freeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = loopback(0);
    // Port 0 lets the kernel choose, and getsockname reads the choice back. The close below frees
    // the port again, so a caller that needs two different ports must compare them.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

int bindUdpPort(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in address = loopback(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    return -1;
}

bool udpPortIsFree(uint16_t port) {
    const int fd = bindUdpPort(port);
    if (fd >= 0) close(fd);
    return fd >= 0;
}

void writeConfig(const std::string& text) {
    const std::filesystem::path path = configPath();
    // The same directory keeps rename within one filesystem, where it replaces the old file in one
    // step. The unnamed stream below is closed at the end of its statement, before the rename.
    const std::filesystem::path temporary = path.string() + ".tmp" + std::to_string(getpid());
    std::ofstream(temporary, std::ios::binary) << text;
    std::filesystem::rename(temporary, path);
}

void removeConfig() { std::filesystem::remove(configPath()); }

std::string configWithPorts(uint16_t txPort, uint16_t rxPort) {
    return "{\"serverTxPort\": " + std::to_string(txPort) + ", \"serverRxPort\": " + std::to_string(rxPort) +
           "}";
}

CommandClient::CommandClient(uint16_t txPort, uint16_t rxPort) : rxPort_(rxPort) {
    rxSocket_ = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in address = loopback(txPort);
    // A taken port leaves rxSocket_ at -1 for bound() to report; nothing is thrown.
    if (bind(rxSocket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(rxSocket_);
        rxSocket_ = -1;
    }
    txSocket_ = socket(AF_INET, SOCK_DGRAM, 0);
}

CommandClient::~CommandClient() {
    if (rxSocket_ >= 0) close(rxSocket_);
    close(txSocket_);
}

void CommandClient::send(const std::string& datagram) {
    const sockaddr_in address = loopback(rxPort_);
    sendto(txSocket_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&address),
           sizeof address);
}

std::optional<int32_t> CommandClient::receive(std::chrono::milliseconds timeout) {
    timeval time{};
    time.tv_sec = timeout.count() / 1000;
    time.tv_usec = (timeout.count() % 1000) * 1000;
    setsockopt(rxSocket_, SOL_SOCKET, SO_RCVTIMEO, &time, sizeof time);
    // Larger than a reply, so a datagram of 5 bytes gives length 5 and is refused; a 4-byte buffer
    // would cut it to a valid-looking 4.
    uint8_t reply[16] = {};
    const ssize_t length = recv(rxSocket_, reply, sizeof reply, 0);
    if (length != 4) return std::nullopt;
    return static_cast<int32_t>(uint32_t{reply[0]} | uint32_t{reply[1]} << 8 | uint32_t{reply[2]} << 16 |
                                uint32_t{reply[3]} << 24);
}

ChildResult runInChild(const std::function<int()>& body) {
    // Text still buffered here would be copied by fork and show up in the child's output too.
    std::fflush(stdout);
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        dup2(channel[1], STDOUT_FILENO);
        const int result = body();
        std::fflush(stdout);
        // _exit skips the exit handlers and static destructors inherited from the parent, and with
        // them the stdio flush, hence the one above.
        _exit(result);
    }
    // While the parent holds a write end, read does not report the end of the output. Reading
    // comes before waitpid because a child that fills the pipe blocks until someone reads.
    close(channel[1]);
    ChildResult result;
    char buffer[4096];
    ssize_t length;
    while ((length = read(channel[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, length);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace trelvano::sdk::test
