// The command server over real UDP on the loopback: one process, its own "config.json" with free
// ports, a client that binds the reply port and sends from a socket of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sdk_test_support.h"

namespace trelvano::sdk::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class SdkCommandServerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const uint16_t txPort = freeUdpPort();
        uint16_t rxPort = freeUdpPort();
        while (rxPort == txPort) rxPort = freeUdpPort();
        writeConfig(configWithPorts(txPort, rxPort));
        client_ = new CommandClient(txPort, rxPort);
        freshWorld();
        int result = -1;
        initOutput_ = new std::string(captureStdout([&] { result = QRX_SDK_Init(); }));
        initResult_ = result;
        rxPort_ = rxPort;
    }

    static void TearDownTestSuite() {
        delete client_;
        delete initOutput_;
    }

    void SetUp() override {
        ASSERT_TRUE(client_->bound());
        world_ = &freshWorld();
    }

    static CommandClient* client_;
    static std::string* initOutput_;
    static int initResult_;
    static uint16_t rxPort_;
    ble::sim::World* world_ = nullptr;
};

CommandClient* SdkCommandServerTest::client_ = nullptr;
std::string* SdkCommandServerTest::initOutput_ = nullptr;
int SdkCommandServerTest::initResult_ = -1;
uint16_t SdkCommandServerTest::rxPort_ = 0;

TEST_F(SdkCommandServerTest, InitBindsTheConfiguredPort) {
    EXPECT_EQ(initResult_, 0);
    EXPECT_EQ(*initOutput_, "config file exist.\r\nBind local port " + std::to_string(rxPort_) +
                                " OK! Used as server rx port.\r\n控制器版本为5.1\r\n");
}

TEST_F(SdkCommandServerTest, EveryDatagramGetsExactlyOneReply) {
    const std::vector<std::string> datagrams = {
        "bogus", "", "CONNECT Sensor_01", "scan\r\n", "connect", "disconnect Nobody", "scan -5",
    };
    // Alone, so that the batch below stays well inside the server's receive buffer.
    EXPECT_EQ(client_->exchange(std::string(40000, 'x')), -1);
    for (const std::string& datagram : datagrams) client_->send(datagram);
    for (size_t i = 0; i < datagrams.size(); ++i) EXPECT_EQ(client_->receive(), -1) << i;
    // Had any datagram got a second reply, it would come before this one.
    EXPECT_EQ(client_->exchange("notify Nobody"), 255);
}

TEST_F(SdkCommandServerTest, RepliesKeepTheOrderOfTheCommands) {
    captureStdout([] { ASSERT_EQ(QRX_SDK_ScanDevice(1000), 0); });
    for (const char* command : {"notify Nobody", "disconnect Sensor_02", "scan -5", "notify Nobody"}) {
        client_->send(command);
    }
    EXPECT_EQ(client_->receive(), 255);
    EXPECT_EQ(client_->receive(), 1);
    EXPECT_EQ(client_->receive(), -1);
    EXPECT_EQ(client_->receive(), 255);
}

TEST_F(SdkCommandServerTest, ScanConnectNotifySendAndDisconnectOverUdp) {
    std::string out = captureStdout([&] { EXPECT_EQ(client_->exchange("scan"), 0); });
    EXPECT_THAT(out, HasSubstr("\r\nCommand from network:\r\n/****/\r\nscan\r\n/****/\r\n"));
    EXPECT_THAT(world_->scans(), ElementsAre(2000));
    EXPECT_EQ(entryName(0), "Sensor_01");

    captureStdout([&] {
        EXPECT_EQ(client_->exchange("connect Sensor_01"), 0);
        EXPECT_EQ(client_->exchange("notify Sensor_01"), 0);
        EXPECT_EQ(client_->exchange("send Sensor_01 2d 64 1d 08"), 0);
    });
    EXPECT_EQ(tableEntry(0).connected, 1);
    EXPECT_EQ(tableEntry(0).notifyRegistered, 1);
    const std::vector<ble::sim::WriteRecord> writes = world_->writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].charUuid, 0x000C);
    EXPECT_THAT(writes[0].data, ElementsAre(0x2D, 0x64, 0x1D, 0x08));

    captureStdout([&] { EXPECT_EQ(client_->exchange("disconnect Sensor_01"), 0); });
    EXPECT_EQ(tableEntry(0).connected, 0);
    EXPECT_EQ(world_->openConnections("hci0-C4:7F:0E:21:5A:01"), 0);
}

// The longest command the server takes is 32767 bytes; a longer datagram never runs, so no cut
// part of it can run as a command either.
TEST_F(SdkCommandServerTest, DatagramLongerThanACommandIsRefused) {
    std::string longest = "notify Nobody";
    longest.resize(32767, ' ');
    captureStdout([&] {
        EXPECT_EQ(client_->exchange(longest), 255);
        EXPECT_EQ(client_->exchange(longest + "x"), -1);
        EXPECT_EQ(client_->exchange("notify Nobody"), 255);
    });
}

TEST_F(SdkCommandServerTest, CommandTextEndsAtItsFirstNul) {
    EXPECT_EQ(client_->exchange(std::string("notify Nobody\0scan", 18)), 255);
    EXPECT_TRUE(world_->scans().empty());
}

}  // namespace
}  // namespace trelvano::sdk::test
