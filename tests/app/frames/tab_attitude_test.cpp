// Two simulated sensors with their device tabs open: the cuboid of each tab turns with the
// frames of its own sensor, real-time and uploaded, and with no other.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QQuaternion>

#include "../../sdk/sdk_test_support.h"
#include "device_tab_support.h"
#include "frame_expectations.h"
#include "views/sensor3dwidget.h"

namespace trelvano::app::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kRealtimeData = 0x2F;
constexpr std::uint8_t kRecordData = 0x27;

struct Sensor {
    int row = -1;
    std::unique_ptr<BleServiceWidget> tab;
    BleFeatureWidget* host = nullptr;
    std::unique_ptr<LineRecorder> lines;
    sensor3dwidget* view = nullptr;
};

// The attitude of a frame with the quaternion group, as the cuboid takes it.
QQuaternion quaternionOf(const Frame& frame) {
    const long at = groupOffset(frame, 0);
    EXPECT_GE(at, 0);
    return QQuaternion(floatAt(frame, at), floatAt(frame, at + 4), floatAt(frame, at + 8),
                       floatAt(frame, at + 12));
}

class TabAttitudeTest : public ::testing::Test {
protected:
    void SetUp() override {
        sdk::test::freshWorld();
        for (const char* name : {"Sensor_01", "Sensor_02"}) {
            Sensor sensor;
            sensor.row = connectSensor(name);
            sensor.tab = openTab(sensor.row);
            sensor.host = notifyPanel(*sensor.tab);
            ASSERT_NE(sensor.host, nullptr);
            sensor.lines = std::make_unique<LineRecorder>(sensor.host);
            sensor.view = sensor.host->findChild<sensor3dwidget*>(QStringLiteral("widget3d"));
            ASSERT_NE(sensor.view, nullptr);
            sensors.push_back(std::move(sensor));
        }
    }

    void TearDown() override {
        sensors.clear();
        ble::sim::world().reset();
    }

    // The attitude of the sensor's last frame with the code, once every frame sent so far has
    // reached the tab; identity when there was none.
    QQuaternion lastAttitude(const Sensor& sensor, std::uint8_t code) {
        EXPECT_TRUE(syncLines(sensor.row, *sensor.lines));
        const std::vector<Frame> sent = framesIn(sensor.lines->lines(), code);
        return sent.empty() ? QQuaternion() : quaternionOf(sent.back());
    }

    // Processes events until each tab's view shows its expected attitude.
    void expectViews(const QQuaternion& first, const QQuaternion& second) {
        const bool shown = waitFor(
            [&] { return sensors[0].view->attitude() == first && sensors[1].view->attitude() == second; });
        EXPECT_TRUE(shown);
        EXPECT_EQ(sensors[0].view->attitude(), first);
        EXPECT_EQ(sensors[1].view->attitude(), second);
    }

    std::vector<Sensor> sensors;
};

TEST_F(TabAttitudeTest, EachTabsCuboidFollowsItsOwnSensor) {
    Sensor& first = sensors[0];
    Sensor& second = sensors[1];

    // Only the first streams: only its cuboid turns.
    writeCommand(first.row, {0x2D, 100, 0x3F, 0x1E});
    advanceClock(300ms);
    const QQuaternion firstOnly = lastAttitude(first, kRealtimeData);
    ASSERT_NE(firstOnly, QQuaternion());
    expectViews(firstOnly, QQuaternion());

    // Both stream, each sensor moving in its own way: each cuboid takes its own sensor's frames.
    writeCommand(second.row, {0x2D, 100, 0x3F, 0x1E});
    advanceClock(300ms);
    const QQuaternion firstBoth = lastAttitude(first, kRealtimeData);
    const QQuaternion secondBoth = lastAttitude(second, kRealtimeData);
    ASSERT_NE(firstBoth, secondBoth);
    expectViews(firstBoth, secondBoth);

    // The first stops: its cuboid stays where its last frame left it.
    writeCommand(first.row, {0x30});
    advanceClock(300ms);
    const QQuaternion firstStopped = lastAttitude(first, kRealtimeData);
    const QQuaternion secondOn = lastAttitude(second, kRealtimeData);
    ASSERT_NE(secondOn, secondBoth);
    expectViews(firstStopped, secondOn);
}

TEST_F(TabAttitudeTest, UploadedRecordFramesTurnTheirOwnTabsCuboid) {
    Sensor& first = sensors[0];
    Sensor& second = sensors[1];
    writeCommand(second.row, {0x2D, 100, 0x3F, 0x1E});
    // A second at 100 Hz of the motion-capture groups, stored on the first sensor.
    writeCommand(first.row, {0x2D, 100, 0x1D, 0x08});
    writeCommand(first.row, {0x30});
    writeCommand(first.row, {0x20, 100, 1, 0, '2', '4', '0', '3', '0', '5', '1', '4', '0', '7', '0', '9'});
    advanceClock(1500ms);

    first.tab->findChild<QWidget*>(QStringLiteral("uploadrecordwidget_instance"))
        ->findChild<QPushButton*>(QStringLiteral("PB_tx"))
        ->click();
    advanceClock(1000ms);
    const QQuaternion uploaded = lastAttitude(first, kRecordData);
    ASSERT_NE(uploaded, QQuaternion());
    expectViews(uploaded, lastAttitude(second, kRealtimeData));
}

}  // namespace
}  // namespace trelvano::app::test
