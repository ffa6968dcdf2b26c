// Helpers of the SDK's tests that need no SDK: stdout capture, free UDP ports, "config.json"
// beside the test program, a UDP client of the command server and child processes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace trelvano::sdk::test {

// What body prints to stdout.
std::string captureStdout(const std::function<void()>& body);

// A UDP port on 127.0.0.1 that nobody has bound right now.
uint16_t freeUdpPort();

// Binds a UDP socket to 127.0.0.1:port: its descriptor, or -1 when the port is taken.
int bindUdpPort(uint16_t port);
bool udpPortIsFree(uint16_t port);

// Replaces "config.json" beside the running test program with text (atomically, so a reader
// never sees half a file); removeConfig deletes it.
void writeConfig(const std::string& text);
void removeConfig();
std::string configWithPorts(uint16_t txPort, uint16_t rxPort);

// A client of the command server: receives the replies on 127.0.0.1:txPort and sends commands
// to 127.0.0.1:rxPort from a socket of its own.
class CommandClient {
public:
    CommandClient(uint16_t txPort, uint16_t rxPort);
    ~CommandClient();
    CommandClient(const CommandClient&) = delete;
    CommandClient& operator=(const CommandClient&) = delete;

    bool bound() const { return rxSocket_ >= 0; }
    void send(const std::string& datagram);
    // The next reply as a little-endian int32; nullopt when none came in time or it was not 4
    // bytes long.
    std::optional<int32_t> receive(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    std::optional<int32_t> exchange(const std::string& datagram) {
        send(datagram);
        return receive();
    }

private:
    int rxSocket_ = -1;
    int txSocket_ = -1;
    uint16_t rxPort_;
};

// Runs body in a forked child with its stdout collected; the child ends with body's result.
struct ChildResult {
    int exitCode = -1;
    std::string output;
};
ChildResult runInChild(const std::function<int()>& body);

}  // namespace trelvano::sdk::test
