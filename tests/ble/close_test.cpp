// closeDevice ends a handle's callbacks: the end of the link is reported before it returns, no
// callback of the handle runs after it, a running one is waited for, and a callback may close its
// own handle.
#include "ble_test_support.h"

#include <future>

namespace trelvano::ble::test {
namespace {

const std::string kEcho = "hci0-C4:7F:0E:21:5A:0E";

// Answers every command with two notifications: the command's bytes, then 0xFF.
std::shared_ptr<sim::Firmware> echoTwice() {
    return std::make_shared<ScriptedFirmware>(nullptr,
                                              [](sim::FirmwareLink& link, const std::vector<uint8_t>& bytes) {
                                                  const uint8_t last = 0xFF;
                                                  link.notify(bytes.data(), bytes.size());
                                                  link.notify(&last, 1);
                                              });
}

class CloseTest : public BleTest {
protected:
    void SetUp() override {
        BleTest::SetUp();
        world.addDevice(scriptedSensor("Sensor_0E", "C4:7F:0E:21:5A:0E", echoTwice()));
        handle = open(kEcho);
        ASSERT_NE(handle, nullptr);
    }

    void command(uint8_t byte) {
        ASSERT_EQ(ble.writeCharacteristic(handle, sim::kSensorService, sim::kCommandChar,
                                          kWriteWithoutResponse, &byte, 1),
                  kStatusOk);
    }

    uint8_t listen(NotifyCallback callback, void* context) {
        return ble.subscribe(handle, sim::kSensorService, sim::kNotifyChar, callback, context);
    }

    int endsOfLink() {
        int ends = 0;
        for (const ConnectionEvent& event : connectionEvents()) {
            if (event.handle == handle && event.status == 0) ++ends;
        }
        return ends;
    }

    DeviceHandle handle = nullptr;
};

TEST_F(CloseTest, EndOfLinkIsReportedBeforeCloseReturnsAndNothingComesAfter) {
    NotificationLog log;
    ASSERT_EQ(listen(recordNotification, &log), kStatusOk);
    command(0x01);
    world.settle();
    command(0x02);  // their notifications may still be on their way
    command(0x03);

    ble.closeDevice(handle);
    const std::vector<ConnectionEvent> events = connectionEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().handle, handle);
    EXPECT_EQ(events.back().status, 0);
    const size_t notified = log.values().size();
    world.advance(1s);
    EXPECT_EQ(log.values().size(), notified);
    EXPECT_EQ(connectionEvents().size(), events.size());
    EXPECT_EQ(endsOfLink(), 1);
}

// A link the device ended reports its end once, whether closeDevice comes before or after that
// report.
TEST_F(CloseTest, DroppedLinkReportsItsEndOnce) {
    for (const bool reportedFirst : {false, true}) {
        world.addDevice(scriptedSensor("Sensor_0E", "C4:7F:0E:21:5A:0E", echoTwice()));
        handle = open(kEcho);
        world.settle();
        world.removeDevice(kEcho);
        if (reportedFirst) world.settle();
        ble.closeDevice(handle);
        EXPECT_EQ(endsOfLink(), 1) << reportedFirst;
        world.advance(1s);
        EXPECT_EQ(endsOfLink(), 1) << reportedFirst;
    }
}

// Holds the notification callback on the layer's thread until the test lets it go, and notes
// whether closeDevice had returned by the time it ended.
struct HeldCallback {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> closeReturned{false};
    std::atomic<bool> endedAfterClose{false};
    std::atomic<int> calls{0};
};

void holdCallback(void* context, const uint8_t*, uint32_t) {
    auto* held = static_cast<HeldCallback*>(context);
    if (held->calls++ > 0) return;
    held->entered.set_value();
    held->released.wait();
    held->endedAfterClose = held->closeReturned.load();
}

TEST_F(CloseTest, CloseWaitsForTheCallbackThatIsRunning) {
    HeldCallback held;
    ASSERT_EQ(listen(holdCallback, &held), kStatusOk);
    command(0x01);
    held.entered.get_future().wait();

    std::thread closer([&] {
        ble.closeDevice(handle);
        held.closeReturned = true;
    });
    // The connection leaves the world as closeDevice starts; then it waits for the callback.
    while (world.openConnections(kEcho) != 0) std::this_thread::yield();
    held.release.set_value();
    closer.join();
    world.settle();  // a callback that outlived closeDevice has ended by now
    EXPECT_FALSE(held.endedAfterClose);
    EXPECT_TRUE(held.closeReturned);
    EXPECT_EQ(held.calls, 1);
}

struct SelfClosing {
    DeviceHandle handle = nullptr;
    std::atomic<int> calls{0};
};

void closeOwnHandle(void* context, const uint8_t*, uint32_t) {
    auto* self = static_cast<SelfClosing*>(context);
    ++self->calls;
    central().closeDevice(self->handle);
}

TEST_F(CloseTest, NotificationCallbackMayCloseItsOwnHandle) {
    SelfClosing self{handle};
    ASSERT_EQ(listen(closeOwnHandle, &self), kStatusOk);
    command(0x01);  // two notifications: the first closes, the second never comes
    world.settle();
    EXPECT_EQ(self.calls, 1);
    EXPECT_EQ(world.openConnections(kEcho), 0);
    EXPECT_EQ(endsOfLink(), 1);
}

}  // namespace
}  // namespace trelvano::ble::test
