// Connecting and disconnecting from the device table: the row, the SDK's record and the device
// tab follow the device; replies that are not the connect's own never open a tab.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <trelvano/loopback_address.h>
#include <unistd.h>

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "device/ble_feature_widget.h"
#include "device/ble_service_widget.h"
#include "sdk_test_support.h"
#include "shell/trelvano_ble.h"
#include "shell_test_support.h"

namespace trelvano::app::test {
namespace {

using ble::sim::Fault;
using sdk::test::tableEntry;
using sdk::test::valueOf;

constexpr const char* kSensor1 = "hci0-C4:7F:0E:21:5A:01";
constexpr const char* kSensor2 = "hci0-C4:7F:0E:21:5A:02";

class DeviceConnectTest : public testing::Test {
protected:
    void SetUp() override { world_ = &sdk::test::freshWorld(); }

    void expectRow(int row, bool connected) {
        SCOPED_TRACE(row);
        EXPECT_EQ(valueOf(tableEntry(row).connected), connected ? 1 : 0);
        EXPECT_EQ(cellText(*window_, row, 1), connected ? "Y" : "N");
        EXPECT_EQ(deviceTable(*window_).item(row, 1)->background(),
                  QBrush(connected ? QColor(0, 255, 0) : QColor(255, 0, 0)));
        EXPECT_EQ(rowButton(*window_, row).text(), connected ? "断开" : "连接");
    }

    ble::sim::World* world_ = nullptr;
    std::unique_ptr<TrelvanoBLE> window_;
};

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
    expectRow(0, true);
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
