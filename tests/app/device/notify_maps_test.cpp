// The notification callback, its per-device queues and the pump thread, without a sensor.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "device/notify_pump.h"
#include "support/exit_stops.h"
#include "support/notify_maps.h"

namespace {

using namespace std::chrono_literals;

// A device handle of its own for every test: the maps live as long as the process.
BLENotifyContext_TypeDef contextFor(const void* owner) {
    BLENotifyContext_TypeDef context{};
    context.devHandle = const_cast<void*>(owner);
    return context;
}

void notify(BLENotifyContext_TypeDef& context, std::vector<std::uint8_t> bytes) {
    FunNotifyReadCallBack(&context, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// The pump's lines once it has gathered count of them.
QStringList takeLines(MyThread& pump, int count) {
    QStringList lines;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
        lines.append(pump.takeLines());
        std::this_thread::sleep_for(1ms);
    }
    return lines;
}

TEST(NotifyPump, DeliversEveryNotificationAsALineOfItsOwn) {
    static int owner;
    BLENotifyContext_TypeDef context = contextFor(&owner);
    notify(context, {0x21, 0x01});  // before the pump exists: kept, delivered when it starts
    MyThread pump;
    pump.startPumping(context.devHandle);
    std::thread device([&] {
        notify(context, {0x2F, 0x01, 0xAB});
        notify(context, {0x04, 0x01});
        notify(context, {});  // nothing to deliver
        notify(context, {0x2F, 0x02, 0xAB});
    });
    device.join();
    EXPECT_EQ(takeLines(pump, 4), (QStringList{"21 01 ", "2f 01 ab ", "04 01 ", "2f 02 ab "}));
    pump.stopPumping();
    EXPECT_FALSE(notifyKeyState(context.devHandle).known);
}

TEST(NotifyPump, KeepsBoundedTextForADeviceThatNoPumpDrains) {
    static int owner;
    BLENotifyContext_TypeDef context = contextFor(&owner);
    constexpr int kNotifications = 5000;
    std::vector<std::uint8_t> frame(93, 0x2F);
    for (int n = 0; n < kNotifications; ++n) {
        frame[1] = static_cast<std::uint8_t>(n);
        frame[2] = static_cast<std::uint8_t>(n >> 8);
        notify(context, frame);
    }
    const NotifyKeyState state = notifyKeyState(context.devHandle);
    EXPECT_FALSE(state.pumped);
    const std::size_t lineLength = 93 * 3;
    EXPECT_EQ(state.pendingLines, static_cast<int>(kUndrainedTextLimit / lineLength));
    EXPECT_EQ(state.pendingChars, static_cast<std::size_t>(state.pendingLines) * lineLength);
    EXPECT_EQ(state.dropped + state.pendingLines, static_cast<std::uint64_t>(kNotifications));

    // A pump that takes the device over gets the newest lines, oldest first.
    MyThread pump;
    pump.startPumping(context.devHandle);
    const QStringList lines = takeLines(pump, state.pendingLines);
    ASSERT_EQ(lines.size(), state.pendingLines);
    const int first = kNotifications - state.pendingLines;
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("2f %1 %2 ")
                                             .arg(first & 0xFF, 2, 16, QLatin1Char('0'))
                                             .arg(first >> 8, 2, 16, QLatin1Char('0'))))
        << lines.first().left(12).toStdString();
}

TEST(NotifyPump, ALaterPumpTakesTheDeviceOverAndKeepsItWhenTheFirstStops) {
    static int owner;
    BLENotifyContext_TypeDef context = contextFor(&owner);
    MyThread first;
    first.startPumping(context.devHandle);
    MyThread second;
    second.startPumping(context.devHandle);
    first.stopPumping();
    EXPECT_TRUE(notifyKeyState(context.devHandle).pumped);
    notify(context, {0x31, 0x01});
    EXPECT_EQ(takeLines(second, 1), QStringList{"31 01 "});
    second.stopPumping();
    EXPECT_FALSE(notifyKeyState(context.devHandle).known);
}

TEST(NotifyCallback, PrintsJsonRepliesByTheirLength) {
    static int owner;
    BLENotifyContext_TypeDef context = contextFor(&owner);
    // Followed in memory by bytes that are no part of the notification.
    const char buffer[] = "{\"a\":1}garbage";
    testing::internal::CaptureStdout();
    FunNotifyReadCallBack(&context, reinterpret_cast<const std::uint8_t*>(buffer), 7);
    notify(context, {'{'});
    FunNotifyReadCallBack(&context, reinterpret_cast<const std::uint8_t*>(buffer), 7);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find(" 0 {\"a\":1}\r\n"), std::string::npos) << output;
    EXPECT_NE(output.find(" 1 {\"a\":1}\r\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("garbage"), std::string::npos) << output;
    EXPECT_EQ(output.find("No Key"), output.rfind("No Key")) << "printed once per device";
    EXPECT_EQ(notifyKeyState(context.devHandle).pendingLines, 3);  // the JSON lines are delivered too
}

// Last: it closes the path for the rest of the process. At the program's end the pumps stop and
// the path closes once the callbacks under way have finished; later notifications are dropped.
TEST(NotifyPathAtTheEnd, StopsThePumpsAndDropsLaterNotifications) {
    static int owner;
    BLENotifyContext_TypeDef context = contextFor(&owner);
    MyThread pump;
    pump.startPumping(context.devHandle);
    notify(context, {0x2F, 0x01});
    EXPECT_EQ(takeLines(pump, 1), QStringList{"2f 01 "});

    std::promise<void> release;
    std::promise<void> holding;
    std::thread callback([&] {
        const NotifyCallbackScope underWay;
        holding.set_value();
        release.get_future().wait();
    });
    holding.get_future().wait();
    auto closed = std::async(std::launch::async, [] { closeNotifyPath(); });
    EXPECT_EQ(closed.wait_for(100ms), std::future_status::timeout) << "closed under a running callback";
    release.set_value();
    callback.join();
    closed.get();

    notify(context, {0x2F, 0x02});
    runExitStops();
    EXPECT_TRUE(pump.isFinished());
    EXPECT_EQ(pump.takeLines(), QStringList());
    EXPECT_FALSE(notifyKeyState(context.devHandle).known);
    notify(context, {0x2F, 0x03});
    EXPECT_FALSE(notifyKeyState(context.devHandle).known);
}

}  // namespace
