// Sensors that fail in a slot: one that ignores its commands, one that left range before it was
// picked. Each shows its failure, frees its slot and lets go of what it opened.
#include <gtest/gtest.h>

#include "motion_test_support.h"
#include "sdk_test_support.h"

namespace trelvano::app::test {
namespace {

using sdk::test::tableEntry;
using sdk::test::valueOf;

class MotionFailureTest : public testing::Test {
protected:
    void SetUp() override {
        sdk::test::freshWorld();
        enterMotionCaptureMode();
        window_ = startWindow(3);
        page_ = &motionPage(*window_);
    }
    void TearDown() override {
        window_.reset();
        leaveMotionCaptureMode();
    }

    // Waits until slot k shows status, then checks the style and that the slot was freed.
    void expectFailureShown(int k, const char* status) {
        QLabel& shown = slotLabel(*page_, k, "Status");
        ASSERT_TRUE(waitFor([&] { return shown.text() == QString::fromUtf8(status); })) << status;
        EXPECT_EQ(shown.styleSheet(), "border:1px solid red;");
        EXPECT_EQ(slotLabel(*page_, k, "Part").text(), "--");
        EXPECT_TRUE(slotLabel(*page_, k, "Sensor").text().isEmpty());
        EXPECT_EQ(page_->occupiedSlotCount(), 0);
    }

    std::unique_ptr<TrelvanoBLE> window_;
    ImuWorkMode* page_ = nullptr;
};

TEST_F(MotionFailureTest, ASensorIgnoringItsCommandsIsAskedSixTimesAndDisconnected) {
    sensorFirmware(2)->setResponsiveness(ble::sim::Responsiveness::IgnoreCommands);
    clickRowButton(*window_, 1);
    expectFailureShown(0, "获取失败");
    EXPECT_EQ(writesTo(2, {0x32}), 6);
    EXPECT_EQ(valueOf(tableEntry(1).connected), 0);

    // Picked again once it answers: a new worker in the freed slot.
    sensorFirmware(2)->clearFaults();
    clickRowButton(*window_, 1);
    ASSERT_TRUE(waitFor([&] { return slotLabel(*page_, 0, "Part").text() == "左脚"; }));
    EXPECT_EQ(slotLabel(*page_, 0, "Status").text(), "已连接");
}

TEST_F(MotionFailureTest, ASensorThatLeftRangeFailsToConnect) {
    ble::sim::world().removeDevice(sdk::test::deviceId("C4:7F:0E:21:5A:03"));
    clickRowButton(*window_, 2);
    expectFailureShown(0, "连接失败");
    EXPECT_EQ(valueOf(tableEntry(2).connected), 0);
    EXPECT_FALSE(pageButton(*page_, "pushButton_StartRecord").isEnabled());
}

}  // namespace
}  // namespace trelvano::app::test
