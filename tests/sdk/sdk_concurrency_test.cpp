// The SDK called from several threads at once: the program's own calls against a client's
// commands, and a disconnect that meets a running notification callback which calls the SDK
// itself. One process with one command server, on a "config.json" with free ports.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sdk_test_support.h"

namespace trelvano::sdk::test {
namespace {

using namespace std::chrono_literals;

const std::string kSensorNames[] = {"Sensor_01", "Sensor_02", "Sensor_03"};

class SdkConcurrencyTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        txPort_ = freeUdpPort();
        rxPort_ = freeUdpPort();
        while (rxPort_ == txPort_) rxPort_ = freeUdpPort();
        writeConfig(configWithPorts(txPort_, rxPort_));
        freshWorld();
        captureStdout([] { ASSERT_EQ(QRX_SDK_Init(), 0); });
    }

    void SetUp() override {
        world_ = &freshWorld();
        captureStdout([] { ASSERT_EQ(QRX_SDK_ScanDevice(1000), 0); });
    }

    void TearDown() override { freshWorld(); }

    static uint16_t txPort_;
    static uint16_t rxPort_;
    ble::sim::World* world_ = nullptr;
};

uint16_t SdkConcurrencyTest::txPort_ = 0;
uint16_t SdkConcurrencyTest::rxPort_ = 0;

// What a panel keeps behind its user pointer: were a callback to run after the disconnect
// returned, it would touch freed memory.
struct Panel {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> disconnectReturned{false};
    std::atomic<bool> endedAfterDisconnect{false};
    int notifications = 0;
};

// Held until the test lets it go; then it writes to its device, as the program's panels do.
void panelCallback(BLENotifyContext_TypeDef* context, const uint8_t*, uint32_t) {
    auto* panel = static_cast<Panel*>(context->userPointer);
    if (panel->notifications++ > 0) return;
    panel->entered.set_value();
    panel->released.wait();
    const uint8_t bodyPartRequest = 0x32;
    QRX_SDK_getBleWriteResult(0, 2, 0, &bodyPartRequest, 1);
    panel->endedAfterDisconnect = panel->disconnectReturned.load();
}

TEST_F(SdkConcurrencyTest, DisconnectWaitsForACallbackThatCallsTheSdk) {
    auto panel = std::make_unique<Panel>();
    captureStdout([&] {
        ASSERT_EQ(QRX_SDK_ConnectDeviceByIndex(0, nullptr), 0);
        ASSERT_EQ(QRX_SDK_registBleNotify_WithPointer(0, 2, 1, panelCallback, panel.get()), 0);
        const uint8_t firmwareInfoRequest = 0x01;
        ASSERT_EQ(QRX_SDK_getBleWriteResult(0, 2, 0, &firmwareInfoRequest, 1), 0);
        panel->entered.get_future().wait();

        std::thread disconnecting([&] {
            EXPECT_EQ(QRX_SDK_DisconnectDeviceByIndex(0), 0);
            panel->disconnectReturned = true;
        });
        // The device's link is gone as soon as the disconnect reaches the layer; the callback goes
        // on only then, while the disconnect waits for it.
        while (world_->openConnections(deviceId("C4:7F:0E:21:5A:01")) != 0) std::this_thread::yield();
        panel->release.set_value();
        disconnecting.join();
        world_->settle();  // a callback that outlived the disconnect has ended by now
    });
    EXPECT_FALSE(panel->endedAfterDisconnect);
    EXPECT_EQ(panel->notifications, 1);
    panel.reset();
    world_->advance(1s);
}

// Answers each firmware information reply with a body-part request to the same device.
void writeBackOnInfo(BLENotifyContext_TypeDef* context, const uint8_t* data, uint32_t length) {
    if (length == 0 || data[0] != 0x02) return;
    const uint8_t bodyPartRequest = 0x32;
    QRX_SDK_getBleWriteResultByName(context->name, static_cast<int>(std::strlen(context->name)),
                                    &bodyPartRequest, 1);
}

// The program's thread scans, connects, subscribes, writes, reads, disconnects and resets while a
// client floods the command port with the same kinds of work. Every command is answered, and in
// the end every open connection belongs to one entry of the device table.
TEST_F(SdkConcurrencyTest, ProgramAndCommandClientAtOnce) {
    constexpr int kRounds = 60;
    const std::vector<std::string> commands = {
        "scan 50",
        "connect Sensor_02",
        "notify Sensor_02",
        "send Sensor_02 01",
        "send Sensor_02 2d 64 1d 08",
        "disconnect Sensor_03",
        "connect Sensor_03",
        "bogus",
    };
    std::atomic<bool> programDone{false};
    int unanswered = 0;
    captureStdout([&] {
        std::thread client([&] {
            CommandClient commandClient(txPort_, rxPort_);
            while (!programDone) {
                for (const std::string& command : commands) commandClient.send(command);
                for (size_t i = 0; i < commands.size(); ++i) unanswered += commandClient.receive() ? 0 : 1;
            }
        });
        for (int round = 0; round < kRounds; ++round) {
            const std::string& name = kSensorNames[round % 3];
            const int nameLen = static_cast<int>(name.size());
            const uint8_t firmwareInfoRequest = 0x01;
            uint8_t value[512] = {};
            int valueLength = 0;
            QRX_SDK_ScanDevice(100);
            QRX_SDK_ConnectDeviceByName(name.c_str(), nameLen, nullptr);
            QRX_SDK_registBleNotifyByName(name.c_str(), nameLen, writeBackOnInfo);
            QRX_SDK_getBleWriteResultByName(name.c_str(), nameLen, &firmwareInfoRequest, 1);
            QRX_SDK_getBleReadResult(0, 0, 0, value, &valueLength);
            if (round % 2 == 1) QRX_SDK_DisconnectDeviceByName(name.c_str(), nameLen);
            if (round % 10 == 9) QRX_SDK_resetCachedDevice();
        }
        programDone = true;
        client.join();
    });
    EXPECT_EQ(unanswered, 0);

    world_->settle();
    QRX_SDK_getHostControllerBleVersion();  // after the server's last command, under the SDK lock
    for (const char* address : {"C4:7F:0E:21:5A:01", "C4:7F:0E:21:5A:02", "C4:7F:0E:21:5A:03"}) {
        int entries = 0;
        for (int i = 0; i < QRX_SDK_MAX_DEVICES; ++i) {
            const BLEDevices_TypeDef& entry = tableEntry(i);
            if (valueOf(entry.devHandle) != nullptr && std::string(entry.deviceId) == deviceId(address))
                ++entries;
        }
        EXPECT_LE(entries, 1) << address;
        EXPECT_EQ(world_->openConnections(deviceId(address)), entries) << address;
    }
}

}  // namespace
}  // namespace trelvano::sdk::test
