// "config.json", the start of the command server and its end with the process. The server is set
// up once per process, so every case runs QRX_SDK_Init in a child process of its own; this
// process never starts it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sdk_test_support.h"

namespace trelvano::sdk::test {
namespace {

constexpr const char* kInitEnd = "<<init done>>";
constexpr const char* kController = "控制器版本为5.1\r\n";

std::string bindOk(int port) {
    return "Bind local port " + std::to_string(port) + " OK! Used as server rx port.\r\n";
}
std::string bindFailed(int port) {
    return "Bind local port " + std::to_string(port) + " failed!\r\nPort " + std::to_string(port) +
           " is occupied!\r\n";
}

struct ChildInit {
    int exitCode;
    std::string initOutput;  // what QRX_SDK_Init printed
};

// Runs QRX_SDK_Init in a child with config (none: no file), after before(); the child's exit
// code is 0 when Init returned 0 and after() held.
ChildInit initInChild(const std::optional<std::string>& config, const std::function<void()>& before,
                      const std::function<bool()>& after) {
    if (config) {
        writeConfig(*config);
    } else {
        removeConfig();
    }
    const ChildResult child = runInChild([&] {
        ble::sim::world().useVirtualClock(true);
        before();
        const int result = QRX_SDK_Init();
        std::printf("%s", kInitEnd);
        std::fflush(stdout);
        return result == 0 && after() ? 0 : 1;
    });
    return {child.exitCode, child.output.substr(0, child.output.find(kInitEnd))};
}

bool serverAnswers(uint16_t txPort, uint16_t rxPort) {
    CommandClient client(txPort, rxPort);
    return client.bound() && client.exchange("notify Nobody") == 255;
}

class SdkConfigTest : public testing::Test {
protected:
    void SetUp() override {
        tx_ = freeUdpPort();
        rx_ = freeUdpPort();
        while (rx_ == tx_) rx_ = freeUdpPort();
    }
    void TearDown() override { removeConfig(); }

    uint16_t tx_ = 0;
    uint16_t rx_ = 0;
};

TEST_F(SdkConfigTest, ConfiguredPortsServeCommands) {
    const ChildInit init = initInChild(
        configWithPorts(tx_, rx_), [] {}, [&] { return serverAnswers(tx_, rx_); });
    EXPECT_EQ(init.exitCode, 0);
    EXPECT_EQ(init.initOutput, "config file exist.\r\n" + bindOk(rx_) + kController);
}

// "[[...]]" nested depth arrays deep: about 262 KB at the depth that overflowed a recursive parse.
std::string nestedArrays(int depth = 131000) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string notAPort(const char* key, long long value, int fallback) {
    return std::string(key) + " " + std::to_string(value) + " is not a port (1..65535); " +
           std::to_string(fallback) + " is used.\r\n";
}

std::string samePort(int port) {
    return "serverTxPort and serverRxPort are both " + std::to_string(port) +
           "; 50010 and 50011 are used.\r\n";
}

// A deeply nested file is read like any other; a port outside 1..65535, or one port for both
// keys, falls back to its default with a line that says so, and the server binds what it prints.
// Another program may hold 50011 meanwhile.
TEST_F(SdkConfigTest, NestedFilesAndBadPortsAreReadLikeAnyOther) {
    struct Case {
        std::string name;
        std::string config;
        std::string printed;  // after "config file exist.\r\n"
        int rxPort;
        bool answersOnTestPorts;
    };
    const std::string tx = std::to_string(tx_);
    const std::string rx = std::to_string(rx_);
    const Case cases[] = {
        {"nested member",
         "{\"serverTxPort\": " + tx + ", \"deep\": " + nestedArrays() + ", \"serverRxPort\": " + rx + "}", "",
         rx_, true},
        {"nested top level", nestedArrays(), "serverTxPort not existserverRxPort not exist", 50011, false},
        {"number beyond a double",
         "{\"serverTxPort\": " + tx + ", \"serverRxPort\": " + rx + ", \"note\": [1e400, -2E+999, 1" +
             std::string(400, '0') + "]}",
         "", rx_, true},
        {"rx above 65535",
         "{\"serverTxPort\": " + tx + ", \"serverRxPort\": " + std::to_string(rx_ + 65536) + "}",
         notAPort("serverRxPort", rx_ + 65536, 50011), 50011, false},
        {"tx above 65535", "{\"serverTxPort\": 70000, \"serverRxPort\": " + rx + "}",
         notAPort("serverTxPort", 70000, 50010), rx_, false},
        {"rx zero", "{\"serverTxPort\": " + tx + ", \"serverRxPort\": 0}", notAPort("serverRxPort", 0, 50011),
         50011, false},
        {"tx negative", "{\"serverTxPort\": -1, \"serverRxPort\": " + rx + "}",
         notAPort("serverTxPort", -1, 50010), rx_, false},
        {"one port for both", "{\"serverTxPort\": " + tx + ", \"serverRxPort\": " + tx + "}", samePort(tx_),
         50011, false},
        {"tx on the rx default", "{\"serverTxPort\": 50011}", "serverRxPort not exist" + samePort(50011),
         50011, false},
    };
    for (const Case& c : cases) {
        const ChildInit init = initInChild(
            c.config, [] {}, [&] { return !c.answersOnTestPorts || serverAnswers(tx_, rx_); });
        EXPECT_EQ(init.exitCode, 0) << c.name;
        const std::string head = "config file exist.\r\n" + c.printed;
        EXPECT_THAT(init.initOutput, testing::AnyOf(head + bindOk(c.rxPort) + kController,
                                                    head + bindFailed(c.rxPort) + kController))
            << c.name;
    }
}

// Without a file, with a top level that is not an object or with members that are not 32-bit
// integers the defaults 50010 and 50011 apply. Another program may hold 50011 meanwhile.
TEST_F(SdkConfigTest, MissingOrUnusableValuesGiveTheDefaults) {
    struct Case {
        std::optional<std::string> config;
        std::string notExist;
        int rxPort;
    };
    const Case cases[] = {
        {std::nullopt, "", 50011},
        {"[1, 2]", "serverTxPort not existserverRxPort not exist", 50011},
        {"\"text\"", "serverTxPort not existserverRxPort not exist", 50011},
        {"{}", "serverTxPort not existserverRxPort not exist", 50011},
        {"{\"serverTxPort\": \"" + std::to_string(tx_) + "\", \"serverRxPort\": " + std::to_string(rx_) + "}",
         "serverTxPort not exist", rx_},
        {"{\"serverTxPort\": " + std::to_string(tx_) + ", \"serverRxPort\": 4294967296}",
         "serverRxPort not exist", 50011},
        {"{\"serverTxPort\": 1.5, \"serverRxPort\": " + std::to_string(rx_) + "}", "serverTxPort not exist",
         rx_},
        {"{\"serverTxPort\": " + std::to_string(tx_) + ", \"serverRxPort\": 1e400}", "serverRxPort not exist",
         50011},
    };
    for (const Case& c : cases) {
        const std::string config = c.config.value_or("(no file)");
        const ChildInit init = initInChild(
            c.config, [] {}, [] { return true; });
        EXPECT_EQ(init.exitCode, 0) << config;
        const std::string head =
            (c.config ? "config file exist.\r\n" : "config file not exist.\r\n") + c.notExist;
        EXPECT_THAT(init.initOutput, testing::AnyOf(head + bindOk(c.rxPort) + kController,
                                                    head + bindFailed(c.rxPort) + kController))
            << config;
    }
}

// A file that is not JSON sets up nothing, and one line names the file, the reason and where.
TEST_F(SdkConfigTest, FileThatDoesNotParseSetsUpNothing) {
    struct Case {
        std::string config;
        size_t offset;
        const char* reason;
    };
    const std::string unclosed =
        "{\"serverTxPort\": " + std::to_string(tx_) + ", \"serverRxPort\": " + std::to_string(rx_);
    const Case cases[] = {
        {"", 0, "The document is empty."},
        {unclosed, unclosed.size(), "Missing a comma or '}' after an object member."},
        {configWithPorts(tx_, rx_) + " {}", configWithPorts(tx_, rx_).size() + 1,
         "The document root must not be followed by other values."},
        {"[1e400 2]", 7, "Missing a comma or ']' after an array element."},  // not a number at fault
    };
    const std::string path = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "config.json");
    for (const Case& c : cases) {
        const ChildInit init = initInChild(
            c.config, [] {}, [&] { return udpPortIsFree(rx_); });
        EXPECT_EQ(init.exitCode, 0) << c.config;
        EXPECT_EQ(init.initOutput, "config file exist.\r\nconfig file " + path + " is not JSON (offset " +
                                       std::to_string(c.offset) + "): " + c.reason +
                                       " The command server is not set up.\r\n" + kController)
            << c.config;
    }
}

TEST_F(SdkConfigTest, OccupiedPortIsReported) {
    int holder = -1;
    const ChildInit init = initInChild(
        configWithPorts(tx_, rx_), [&] { holder = bindUdpPort(rx_); }, [&] { return holder >= 0; });
    EXPECT_EQ(init.exitCode, 0);
    EXPECT_EQ(init.initOutput, "config file exist.\r\n" + bindFailed(rx_) + kController);
}

// A fresh process has recognised no controller yet: code 12 passes the version test while the
// stored code stays 0.
TEST_F(SdkConfigTest, UnknownNewerControllerPassesAndLeavesTheCodeAtZero) {
    const ChildInit init = initInChild(
        configWithPorts(tx_, rx_), [] { ble::sim::world().setControllerVersion(12); },
        [] { return QRX_SDK_getHostControllerBleVersion() == 0; });
    EXPECT_EQ(init.exitCode, 0);
    EXPECT_EQ(init.initOutput, "config file exist.\r\n" + bindOk(rx_) + "\r\n");
}

int threadCount() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

// Two first calls at once set the server up once: one bind, one receive thread.
TEST_F(SdkConfigTest, ConcurrentFirstInitsStartOneServer) {
    writeConfig(configWithPorts(tx_, rx_));
    const ChildResult child = runInChild([&] {
        ble::sim::world().useVirtualClock(true);
        const int threadsBefore = threadCount();
        std::atomic<bool> go{false};
        std::vector<std::thread> callers;
        for (int i = 0; i < 2; ++i) {
            callers.emplace_back([&] {
                while (!go) std::this_thread::yield();
                QRX_SDK_Init();
            });
        }
        go = true;
        for (std::thread& caller : callers) caller.join();
        // A joined thread may still be listed for a moment while the kernel ends it; a second
        // receive thread would stay.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (threadCount() != threadsBefore + 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return threadCount() == threadsBefore + 1 && serverAnswers(tx_, rx_) ? 0 : 1;
    });
    EXPECT_EQ(child.exitCode, 0) << child.output;
    const std::string bound = bindOk(rx_);
    const size_t first = child.output.find(bound);
    EXPECT_NE(first, std::string::npos) << child.output;
    EXPECT_EQ(child.output.find(bound, first + 1), std::string::npos) << child.output;
    EXPECT_THAT(child.output, testing::Not(testing::HasSubstr("failed")));
}

std::atomic<bool> g_exitCallbackRuns{false};

// Holds the notification callback until the server's disconnect has taken the link (it then waits
// for this callback), and ends the process from there.
void exitWhileTheServerWaits(BLENotifyContext_TypeDef*, const uint8_t*, uint32_t) {
    g_exitCallbackRuns = true;
    while (ble::sim::world().openConnections("hci0-C4:7F:0E:21:5A:01") != 0) std::this_thread::yield();
    std::exit(0);
}

// exit() runs the library's shutdown, which stops and joins the receive thread; it ends the
// process whether that thread waits for datagrams or runs a command that waits for the very
// callback that called exit().
TEST_F(SdkConfigTest, ExitEndsTheProcessWhateverTheServerDoes) {
    writeConfig(configWithPorts(tx_, rx_));
    const std::function<void(CommandClient&)> exits[] = {
        [](CommandClient&) { std::thread([] { std::exit(0); }).detach(); },
        [](CommandClient& client) {
            const uint8_t firmwareInfoRequest = 0x01;
            if (QRX_SDK_registBleNotify(0, 2, 1, exitWhileTheServerWaits) != 0) std::_Exit(2);
            QRX_SDK_getBleWriteResult(0, 2, 0, &firmwareInfoRequest, 1);
            // A disconnect that came first would end the link before the reply reached the callback.
            while (!g_exitCallbackRuns) std::this_thread::yield();
            client.send("disconnect Sensor_01");
        },
    };
    for (const auto& exitSomehow : exits) {
        const ChildResult child = runInChild([&] {
            ble::sim::world().useVirtualClock(true);
            CommandClient client(tx_, rx_);
            if (QRX_SDK_Init() != 0 || QRX_SDK_ScanDevice(1000) != 0 ||
                QRX_SDK_ConnectDeviceByIndex(0, nullptr) != 0)
                return 1;
            exitSomehow(client);
            for (;;) pause();
        });
        EXPECT_EQ(child.exitCode, 0) << child.output.substr(0, 2000);
    }
}

}  // namespace
}  // namespace trelvano::sdk::test
