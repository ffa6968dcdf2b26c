// The command client against a stand-in for the SDK's command server on the loopback: the test
// plays the server, the exchanges run on threads of their own. Each case is a process of its
// own, since the client's sockets are process-wide.
#include "support/sdk_command_client.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <trelvano/loopback_address.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "sdk_test_support.h"

namespace {

using trelvano::sdk::test::freeUdpPort;

// The server's side: receives the commands on its port and answers to the client's port.
class StandInServer {
public:
    // Binds the server's port at once, so commands sent before receive() is called wait in the
    // socket's queue. The client's port is only chosen here and stays unbound until
    // connectClient() or the test itself binds it.
    StandInServer() {
        clientPort_ = freeUdpPort();
        // Nothing holds the client's port yet, so the second pick could yield the same number.
        do {
            serverPort_ = freeUdpPort();
        } while (serverPort_ == clientPort_);
        socket_ = socket(AF_INET, SOCK_DGRAM, 0);
        const sockaddr_in address = trelvano::loopbackAddress(serverPort_);
        bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    ~StandInServer() { close(socket_); }

    // A failed ASSERT here returns from this function only; the calling test carries on.
    void connectClient() {
        ASSERT_EQ(udpBindRxSocket(clientPort_), 0);
        ASSERT_EQ(udpCreateTxSocket(serverPort_), 0);
    }

    // Waits at most 20 seconds, so a command that never comes fails the comparison in the test
    // instead of hanging it. An empty datagram gives an empty string, distinct from "(nothing)".
    std::string receive() {
        timeval time{20, 0};
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &time, sizeof time);
        char buffer[1500];
        const ssize_t length = recv(socket_, buffer, sizeof buffer, 0);
        return length < 0 ? "(nothing)" : std::string(buffer, static_cast<size_t>(length));
    }

    // An empty vector still sends a datagram, one of length zero, which the EmptyReply case relies
    // on.
    void reply(const std::vector<uint8_t>& bytes) {
        const sockaddr_in address = trelvano::loopbackAddress(clientPort_);
        sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address),
               sizeof address);
    }
    // Sends the value as four bytes, lowest first, whatever the host's byte order: 7 goes out as
    // 07 00 00 00 and -1 as FF FF FF FF.
    void reply(int32_t value) {
        const auto v = static_cast<uint32_t>(value);
        reply({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
               static_cast<uint8_t>(v >> 24)});
    }

    uint16_t clientPort() const { return clientPort_; }

private:
    uint16_t clientPort_ = 0;
    uint16_t serverPort_ = 0;
    int socket_ = -1;
};

// Copies the command and timeout into the task, since the caller's string may be gone before the
// thread reads it. The async policy forces a separate thread, leaving the test free to play the
// server meanwhile.
std::future<SdkCommandReply> exchangeInBackground(const std::string& command, int timeoutMs = 20000) {
    return std::async(std::launch::async, [=] { return sdkCommandExchange(command, timeoutMs); });
}

struct ReplyCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool received;
    int32_t result;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

class ReplyBytesTest : public testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyBytesTest, GiveTheResult) {
    StandInServer server;
    server.connectClient();
    auto pending = exchangeInBackground("connect Sensor_01");
    EXPECT_EQ(server.receive(), "connect Sensor_01");  // no terminator
    server.reply(GetParam().bytes);
    const SdkCommandReply reply = pending.get();
    EXPECT_EQ(reply.received, GetParam().received);
    EXPECT_EQ(reply.result, GetParam().result);
}

// Bytes missing from a short reply count as 0xFF: a single 00 reads as 0xFFFFFF00, which is -256,
// so a truncated reply can't pass for the result 0.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyBytesTest,
    testing::Values(ReplyCase{"Zero", {0, 0, 0, 0}, true, 0}, ReplyCase{"Index", {3, 0, 0, 0}, true, 3},
                    ReplyCase{"MinusOne", {0xFF, 0xFF, 0xFF, 0xFF}, true, -1},
                    ReplyCase{"OneZeroByteIsNoSuccess", {0}, true, -256},
                    ReplyCase{"LongerReplyGivesItsFirstFour", {1, 0, 0, 0, 9, 9}, true, 1},
                    ReplyCase{"EmptyReply", {}, false, -1}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST(SdkCommandClient, LateReplyOfATimedOutCommandIsDiscarded) {
    StandInServer server;
    server.connectClient();
    // The server's socket is bound but nobody answers, so the 50 ms run out while the command
    // stays queued for the receive() below.
    const SdkCommandReply timedOut = sdkCommandExchange("connect Sensor_01", 50);
    EXPECT_FALSE(timedOut.received);
    EXPECT_EQ(timedOut.result, -1);

    // The server works in command order: the connect's answer comes first, then the scan's.
    auto pending = exchangeInBackground("scan");
    EXPECT_EQ(server.receive(), "connect Sensor_01");
    EXPECT_EQ(server.receive(), "scan");
    // Both commands have reached the server by now, so this 0 arrives while the scan is already
    // under way. Emptying the socket before sending would not catch it; the client has to tell it
    // from the scan's own 7.
    server.reply(0);
    server.reply(7);
    EXPECT_EQ(pending.get().result, 7);
}

TEST(SdkCommandClient, DatagramsWaitingBeforeTheCommandAreDropped) {
    StandInServer server;
    server.connectClient();
    // Unlike a late answer, these belong to no command. Taken as the reply, either would report 0
    // for a connect that the server answers with -1.
    server.reply(0);  // a stray before any command
    server.reply(0);
    auto pending = exchangeInBackground("connect Sensor_01");
    EXPECT_EQ(server.receive(), "connect Sensor_01");
    server.reply(-1);
    EXPECT_EQ(pending.get().result, -1);
}

TEST(SdkCommandClient, ExchangesFromManyThreadsGetTheirOwnReplies) {
    StandInServer server;
    server.connectClient();
    constexpr int kThreads = 4;
    constexpr int kExchanges = 25;
    std::thread answering([&] {
        for (int i = 0; i < kThreads * kExchanges; ++i) {
            const std::string command = server.receive();
            std::this_thread::yield();
            server.reply(std::stoi(command.substr(command.find(' ') + 1)));
        }
    });
    std::atomic<int> mismatches{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < kExchanges; ++i) {
                // Unique per exchange, as i stays below 1000: thread 3 in its last round sends
                // 3024. A reply handed to the wrong thread therefore shows up as a mismatch.
                const int value = t * 1000 + i;
                if (sdkCommandExchange("echo " + std::to_string(value), 20000).result != value) ++mismatches;
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    answering.join();
    EXPECT_EQ(mismatches, 0);
}

// An empty handler is needed because a signal set to be ignored would not interrupt a blocking
// call at all.
void ignoreSignal(int) {}

TEST(SdkCommandClient, InterruptedWaitGoesOn) {
    struct sigaction action {};
    action.sa_handler = ignoreSignal;  // no SA_RESTART: the wait sees EINTR
    sigaction(SIGUSR1, &action, nullptr);

    StandInServer server;
    server.connectClient();
    std::promise<SdkCommandReply> result;
    // A plain thread with a promise, since a future from std::async offers no thread handle to aim
    // the signal at.
    std::thread caller([&] { result.set_value(sdkCommandExchange("scan", 20000)); });
    // Once the command is here, the caller has sent it and is in its wait or about to enter it, so
    // the signals fall in that phase.
    EXPECT_EQ(server.receive(), "scan");
    for (int i = 0; i < 5; ++i) {
        pthread_kill(caller.native_handle(), SIGUSR1);
        // The pause lets the caller resume waiting, so that the signals interrupt it repeatedly
        // rather than merging into one.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server.reply(5);
    caller.join();
    EXPECT_EQ(result.get_future().get().result, 5);
}

TEST(SdkCommandClient, WithoutItsReceivePortAnExchangeGivesUpAtOnce) {
    StandInServer server;
    const int occupant = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in address = trelvano::loopbackAddress(server.clientPort());
    // Holds the client's port for the whole test, so the client's own bind must fail.
    ASSERT_EQ(bind(occupant, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string printed =
        trelvano::sdk::test::captureStdout([&] { EXPECT_LT(udpBindRxSocket(server.clientPort()), 0); });
    const std::string port = std::to_string(server.clientPort());
    EXPECT_EQ(printed, "Bind local port " + port + " failed!\r\nPort " + port + " is occupied!\r\n");

    const auto start = std::chrono::steady_clock::now();
    const SdkCommandReply reply = sdkCommandExchange("scan", 120000);
    // Half the 120-second timeout: generous for a slow machine, yet out of reach for an exchange
    // that waits its timeout out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_FALSE(reply.received);
    EXPECT_EQ(reply.result, -1);
    close(occupant);
}

// A number past 16 bits binds its low 16 bits, and the line names the port bound.
TEST(SdkCommandClient, BindNamesThePortItBinds) {
    StandInServer server;
    // For example, port 40000 is passed as 105536, whose low 16 bits are 40000 again.
    const std::string printed = trelvano::sdk::test::captureStdout(
        [&] { EXPECT_EQ(udpBindRxSocket(server.clientPort() + 65536), 0); });
    EXPECT_EQ(printed,
              "Bind local port " + std::to_string(server.clientPort()) + " OK! Used as client rx port.\r\n");
    // Checks the port itself, since the printed line alone would not prove which one was bound.
    EXPECT_FALSE(trelvano::sdk::test::udpPortIsFree(server.clientPort()));
}

}  // namespace
