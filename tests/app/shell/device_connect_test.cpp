// Connecting and disconnecting from the device table: the row, the SDK's record and the device
// tab follow the device; replies that are not the connect's own never open a tab.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <trelvano/ble/sim_sensor.h>
#include <trelvano/loopback_address.h>
#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <thread>

#include "commands/poweroffwidget.h"
#include "device/ble_feature_widget.h"
#include "device/ble_service_widget.h"
#include "sdk_test_support.h"
#include "shell/trelvano_ble.h"
#include "shell_test_support.h"
#include "support/sdk_command_client.h"
#include "window_system_close.h"

namespace trelvano::app::test {
namespace {

using namespace std::chrono_literals;
using ble::sim::Fault;
using sdk::test::tableEntry;
using sdk::test::valueOf;

constexpr const char* kSensor1 = "hci0-C4:7F:0E:21:5A:01";
constexpr const char* kSensor2 = "hci0-C4:7F:0E:21:5A:02";

class DeviceConnectTest : public testing::Test {
protected:
    void SetUp() override { world_ = &sdk::test::freshWorld(); }

    // A connected device's button disconnects it once its tab is open; before, it opens the tab.
    void expectRow(int row, bool connected, bool tabOpen = true) {
        SCOPED_TRACE(row);
        EXPECT_EQ(valueOf(tableEntry(row).connected), connected ? 1 : 0);
        EXPECT_EQ(cellText(*window_, row, 1), connected ? "Y" : "N");
        EXPECT_EQ(deviceTable(*window_).item(row, 1)->background(),
                  QBrush(connected ? QColor(0, 255, 0) : QColor(255, 0, 0)));
        EXPECT_EQ(rowButton(*window_, row).text(), connected && tabOpen ? "断开" : "连接");
    }

    ble::sim::World* world_ = nullptr;
    std::unique_ptr<TrelvanoBLE> window_;
};

// Sends the power command with action (1 power off, 2 restart) from the power panel of the
// device tab at index tab.
void sendPowerCommand(const TrelvanoBLE& window, int tab, int action) {
    auto* panel = deviceTabs(window).widget(tab)->findChild<poweroffwidget*>();
    ASSERT_NE(panel, nullptr);
    panel->findChild<QComboBox*>("CBX_cmd")->setCurrentIndex(action);
    panel->findChild<QPushButton*>("PB_tx")->click();
}

// A link that the sensor ends, that ends as it leaves range, or that another user of the SDK ends
// on its command port, and how the sensor comes back.
struct DropCase {
    const char* name;
    std::function<void(const TrelvanoBLE&, ble::sim::World&)> drop;
    std::function<void(ble::sim::World&)> comeBack;
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class DroppedLinkTest : public DeviceConnectTest, public testing::WithParamInterface<DropCase> {};

// Whether only the SDK learns that the link is gone or a disconnect ended it, the row shows the
// device disconnected, its tab closes, the other device stays, and a new connect opens the sensor
// anew once it is back.
TEST_P(DroppedLinkTest, RowAndTabFollowTheLostLink) {
    window_ = startWindow(3);
    clickRowButton(*window_, 0);
    clickRowButton(*window_, 1);
    ASSERT_EQ(tabTitles(deviceTabs(*window_)), (QStringList{"Sensor_01", "Sensor_02"}));

    GetParam().drop(*window_, *world_);
    ASSERT_TRUE(waitFor([&] { return deviceTabs(*window_).count() == 1; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(tabTitles(deviceTabs(*window_)), QStringList{"Sensor_02"});
    expectRow(0, false);
    EXPECT_EQ(valueOf(tableEntry(0).devHandle), nullptr);
    expectRow(1, true);
    EXPECT_EQ(world_->openConnections(kSensor2), 1);

    GetParam().comeBack(*world_);
    clickRowButton(*window_, 0);
    expectRow(0, true);
    EXPECT_EQ(world_->openConnections(kSensor1), 1);
    EXPECT_EQ(tabTitles(deviceTabs(*window_)), (QStringList{"Sensor_02", "Sensor_01"}));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, DroppedLinkTest,
    testing::Values(DropCase{"PowerOff",
                             [](const TrelvanoBLE& window, ble::sim::World& world) {
                                 sendPowerCommand(window, 0, 1);
                                 world.advance(2 * ble::sim::kPowerDropDelay);
                             },
                             [](ble::sim::World& world) { world.advance(ble::sim::kPowerOffTime + 1s); }},
                    DropCase{"Restart",
                             [](const TrelvanoBLE& window, ble::sim::World& world) {
                                 sendPowerCommand(window, 0, 2);
                                 world.advance(2 * ble::sim::kPowerDropDelay);
                             },
                             [](ble::sim::World& world) { world.advance(ble::sim::kRestartTime + 1s); }},
                    DropCase{"OutOfRange",
                             [](const TrelvanoBLE&, ble::sim::World& world) { world.removeDevice(kSensor1); },
                             [](ble::sim::World& world) {
                                 world.addDevice(
                                     ble::sim::sensorDevice("Sensor_01", "C4:7F:0E:21:5A:01", -52));
                                 world.advance(1s);
                             }},
                    DropCase{"DisconnectCommand",
                             [](const TrelvanoBLE&, ble::sim::World&) {
                                 // The exchange takes the SDK's reply, which a program of its own
                                 // would leave on this process's socket.
                                 EXPECT_EQ(sdkCommandExchange("disconnect Sensor_01", 2500).result, 0);
                             },
                             [](ble::sim::World&) {}}),
    [](const testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// A connect that lands after the window gave up on it: the row shows the device connected, and
// its "连接" opens the tab on that one connection.
TEST_F(DeviceConnectTest, LateConnectShowsInItsRow) {
    window_ = startWindow(3);
    world_->holdOpens(kSensor2, true);
    clickRowButton(*window_, 1);
    // The SDK is busy with the connect: only what the window shows is looked at.
    EXPECT_EQ(cellText(*window_, 1, 1), "N");
    EXPECT_EQ(rowButton(*window_, 1).text(), "连接");
    EXPECT_EQ(deviceTabs(*window_).count(), 0);

    world_->holdOpens(kSensor2, false);
    ASSERT_TRUE(waitFor([&] { return cellText(*window_, 1, 1) == "Y"; }));
    expectRow(1, true, false);
    EXPECT_EQ(deviceTabs(*window_).count(), 0);

    clickRowButton(*window_, 1);
    EXPECT_EQ(world_->openConnections(kSensor2), 1);
    EXPECT_EQ(tabTitles(deviceTabs(*window_)), QStringList{"Sensor_02"});
    expectRow(1, true);
}

// The window system's close request that comes while a connect waits for its reply, with the GUI
// thread blocked and no event handled, ends the program once the wait is over.
TEST_F(DeviceConnectTest, CloseRequestDuringAConnectsWaitEndsTheProgram) {
    window_ = startWindow(3);
    RecordedProcessEnds ends;
    world_->holdOpens(kSensor2, true);
    std::thread sender([id = window_->winId()] { EXPECT_TRUE(sendWindowSystemClose(id)); });
    clickRowButton(*window_, 1);  // gives up on the reply after its wait
    sender.join();
    EXPECT_TRUE(ends.events.empty());
    world_->holdOpens(kSensor2, false);
    ASSERT_TRUE(waitFor([&] { return !ends.events.empty(); }));
    EXPECT_EQ(ends.events, std::vector<std::string>{"exit 0"});
}

TEST_F(DeviceConnectTest, ConnectAndDisconnectFollowTheDevice) {
    window_ = startWindow(3);
    QTabWidget& tabs = deviceTabs(*window_);

    clickRowButton(*window_, 0);
    expectRow(0, true);
    EXPECT_EQ(world_->openConnections(kSensor1), 1);
    clickRowButton(*window_, 1);
    expectRow(1, true);
    EXPECT_EQ(tabTitles(tabs), (QStringList{"Sensor_01", "Sensor_02"}));

    // A click on a connected device's row brings its tab forward.
    tabs.setCurrentIndex(0);
    deviceTable(*window_).selectRow(1);
    emit deviceTable(*window_).cellClicked(1, 0);
    EXPECT_EQ(tabs.tabText(tabs.currentIndex()), "Sensor_02");

    clickRowButton(*window_, 0);
    expectRow(0, false);
    EXPECT_EQ(world_->openConnections(kSensor1), 0);
    EXPECT_EQ(tabTitles(tabs), QStringList{"Sensor_02"});
    expectRow(1, true);
}

// The device's tab shows the sensor service with one characteristic panel per characteristic,
// and the notifying one has subscribed by itself.
TEST_F(DeviceConnectTest, ConnectOpensTheDeviceTabWithItsCharacteristicPanels) {
    window_ = startWindow(3);
    clickRowButton(*window_, 0);

    auto* tab = qobject_cast<BleServiceWidget*>(deviceTabs(*window_).widget(0));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->name(), "Sensor_01");
    EXPECT_EQ(tab->findChild<QLabel*>("LBL_deviceName")->text(), "Sensor_01");
    const auto* services = tab->findChild<QTabWidget*>("TW_UUID");
    ASSERT_EQ(services->count(), 1);
    EXPECT_EQ(services->tabText(0), "0xA");
    const QList<BleFeatureWidget*> panels = tab->findChildren<BleFeatureWidget*>();
    ASSERT_EQ(panels.size(), 2);
    EXPECT_EQ(panels[0]->findChild<QLabel*>("LBL_featureID")->text(), "0xC");
    EXPECT_EQ(panels[1]->findChild<QLabel*>("LBL_featureID")->text(), "0xB");
    EXPECT_EQ(valueOf(tableEntry(0).notifyRegistered), 1);
}

TEST_F(DeviceConnectTest, FailedConnectOpensNoTab) {
    window_ = startWindow(3);
    world_->setFault(kSensor2, Fault::Open, true);
    clickRowButton(*window_, 1);
    expectRow(1, false);
    EXPECT_EQ(deviceTabs(*window_).count(), 0);
}

// A late reply "0" waiting on the client socket was once taken for the next connect's answer.
TEST_F(DeviceConnectTest, StrayDatagramBeforeAFailingConnectOpensNoTab) {
    window_ = startWindow(3);
    world_->setFault(kSensor1, Fault::Open, true);

    const int stray = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in client = loopbackAddress(static_cast<uint16_t>(testPorts().serverTxPort));
    const char zero[4] = {};
    ASSERT_EQ(sendto(stray, zero, sizeof zero, 0, reinterpret_cast<const sockaddr*>(&client), sizeof client),
              4);
    close(stray);

    clickRowButton(*window_, 0);
    expectRow(0, false);
    EXPECT_EQ(deviceTabs(*window_).count(), 0);
}

// The SDK connects the first cached device whose name begins with the one sent: the answer 0
// then belongs to another row, which the refreshed table shows connected.
TEST_F(DeviceConnectTest, AnswerForAnotherDeviceOpensNoTab) {
    world_->removeAllDevices();
    world_->addDevice(ble::sim::sensorDevice("Sensor_10", "C4:7F:0E:21:5A:10", -50));
    world_->addDevice(ble::sim::sensorDevice("Sensor_1", "C4:7F:0E:21:5A:11", -51));
    window_ = startWindow(2);
    ASSERT_EQ(cellText(*window_, 1, 0), "Sensor_1");

    clickRowButton(*window_, 1);
    expectRow(1, false);
    expectRow(0, true, false);
    EXPECT_EQ(deviceTabs(*window_).count(), 0);
}

// A device connected after the table was drawn (a connect whose reply came too late) gets its
// tab from the row's "连接" without being opened a second time.
TEST_F(DeviceConnectTest, ConnectedRecordGetsItsTabWithoutASecondConnection) {
    window_ = startWindow(3);
    ASSERT_EQ(QRX_SDK_ConnectDeviceByIndex(1, nullptr), 0);
    ASSERT_EQ(rowButton(*window_, 1).text(), "连接");

    clickRowButton(*window_, 1);
    EXPECT_EQ(world_->openConnections(kSensor2), 1);
    EXPECT_EQ(tabTitles(deviceTabs(*window_)), QStringList{"Sensor_02"});
    expectRow(1, true);
}

}  // namespace
}  // namespace trelvano::app::test
