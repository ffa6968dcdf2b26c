// The main window's start-up on the simulated central: the controller check, then the search,
// then the rows; an old controller leaves searching to the operator.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <qcustomplot.h>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "motion/data_analysis.h"
#include "motion/motion_sports_analysis.h"
#include "sdk_test_support.h"
#include "shell/device_id_cell.h"
#include "shell/trelvano_ble.h"
#include "shell_test_support.h"
#include "support/global_context.h"

namespace trelvano::app::test {
namespace {

using ble::sim::DeviceProfile;

DeviceProfile plainDevice(const std::string& name, const std::string& address, int rssi) {
    DeviceProfile profile;
    profile.name = name;
    profile.address = address;
    profile.rssi = rssi;
    return profile;
}

// Records how many scans the world had seen when the controller-version label got its style,
// which the controller check gives it.
class ControllerCheckSpy : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::StyleChange && scansAtCheck < 0) {
            scansAtCheck = static_cast<int>(ble::sim::world().scans().size());
        }
        return false;
    }
    int scansAtCheck = -1;
};

// The style option with which the device table draws a device id.
struct OpenDeviceIdCell : DeviceIdCell {
    QStyleOptionViewItem optionOf(const QModelIndex& index) const {
        QStyleOptionViewItem option;
        initStyleOption(&option, index);
        return option;
    }
};

struct ExpectedRow {
    const char* name;
    bool green;
    int rssi;
    const char* address;
    bool enabled;
};

TEST(MainWindowStartUp, ChecksTheControllerThenSearchesAndListsTheDevices) {
    ble::sim::World& world = sdk::test::freshWorld();
    world.addDevice(plainDevice("Keyfob-7A", "F0:13:C3:7A:44:10", -78));
    world.addDevice(plainDevice("sensor_lower", "F0:13:C3:7A:44:11", -80));
    world.addDevice(plainDevice("", "5D:A2:91:0C:3E:77", -86));

    TrelvanoBLE window(nullptr);
    QLabel& version = *child<QLabel>(window, "LBL_controllerBleVersion");
    ControllerCheckSpy spy;
    version.installEventFilter(&spy);
    // Nothing of the start-up sequence runs inside the constructor.
    EXPECT_EQ(version.text(), "UNKNOWN");
    EXPECT_TRUE(world.scans().empty());
    window.show();

    QTableWidget& table = deviceTable(window);
    ASSERT_TRUE(waitFor([&] { return table.item(4, 0) != nullptr; }));
    EXPECT_EQ(spy.scansAtCheck, 0);  // the check came first
    EXPECT_EQ(world.scans(), std::vector<int>{2000});
    EXPECT_EQ(version.text(), "5.1");
    EXPECT_TRUE(child<QPushButton>(window, "PB_searchBLEDevices")->isEnabled());

    const ExpectedRow expected[] = {
        {"Sensor_01", true, -52, "C4:7F:0E:21:5A:01", true},
        {"Sensor_02", true, -61, "C4:7F:0E:21:5A:02", true},
        {"Sensor_03", true, -70, "C4:7F:0E:21:5A:03", true},
        {"Keyfob-7A", false, -78, "F0:13:C3:7A:44:10", false},
        {"sensor_lower", false, -80, "F0:13:C3:7A:44:11", false},
        {"", false, -86, "5D:A2:91:0C:3E:77", false},
    };
    for (int row = 0; row < 6; ++row) {
        const ExpectedRow& e = expected[row];
        SCOPED_TRACE(row);
        EXPECT_EQ(cellText(window, row, 0), e.name);
        EXPECT_EQ(table.item(row, 0)->background(), e.green ? QBrush(QColor(0, 255, 0)) : QBrush());
        EXPECT_EQ(cellText(window, row, 1), "N");
        EXPECT_EQ(table.item(row, 1)->background(), QBrush(QColor(255, 0, 0)));
        EXPECT_EQ(cellText(window, row, 2), QString::number(e.rssi));
        EXPECT_EQ(cellText(window, row, 3), QStringLiteral("hci0-") + e.address);
        // The column is too narrow for the id: its tooltip holds it whole; the cell shows the
        // adapter and the address on lines of their own, each cut in its middle.
        EXPECT_EQ(table.item(row, 3)->toolTip(), QStringLiteral("hci0-") + e.address);
        const QStyleOptionViewItem shown = OpenDeviceIdCell().optionOf(table.model()->index(row, 3));
        EXPECT_EQ(shown.text, QStringLiteral("hci0-") + QChar(QChar::LineSeparator) + e.address);
        EXPECT_EQ(shown.textElideMode, Qt::ElideMiddle);
        EXPECT_FALSE(shown.features & QStyleOptionViewItem::WrapText);
        EXPECT_EQ(table.item(row, 0)->textAlignment(), Qt::AlignCenter);
        QPushButton& button = rowButton(window, row);
        EXPECT_EQ(button.text(), "连接");
        EXPECT_EQ(button.isEnabled(), e.enabled);
        EXPECT_EQ(button.property("mac").toString(), e.address);
    }
    EXPECT_EQ(table.item(6, 0), nullptr);
    EXPECT_EQ(table.rowCount(), 128);
    EXPECT_NE(dynamic_cast<DeviceIdCell*>(table.itemDelegateForColumn(3)), nullptr);

    EXPECT_EQ(window.windowTitle(), "Trelvano BLE 1.1.9");
    EXPECT_EQ(tabTitles(*child<QTabWidget>(window, "tabWidget")), QStringList{"设备信息"});

    // The tilt plot, on a page the tab bar leaves out, is the program's plot widget: dark and
    // open to drops.
    const auto* tilt = child<QCustomPlot>(window, "widget_TileDetectEularCurve");
    ASSERT_NE(tilt, nullptr);
    EXPECT_TRUE(tilt->acceptDrops());
    EXPECT_EQ(const_cast<QCustomPlot*>(tilt)->toPixmap(100, 100).toImage().pixelColor(2, 2),
              QColor(63, 63, 70));

    // The exercise counter and the analysis page are registered, and nothing shows them.
    const GlobalContext& context = *GlobalContext::getInstance();
    ASSERT_NE(context.analysis, nullptr);
    EXPECT_EQ(context.analysis->parent(), nullptr);
    EXPECT_FALSE(context.analysis->isVisible());
    ASSERT_NE(context.sportsAnalysis, nullptr);
    EXPECT_EQ(context.sportsAnalysis->parentWidget(), child<QWidget>(window, "tab_4"));
    EXPECT_FALSE(context.sportsAnalysis->isVisible());
}

TEST(MainWindowStartUp, OldControllerLeavesTheSearchDisabled) {
    ble::sim::World& world = sdk::test::freshWorld();
    world.setControllerVersion(8);  // Bluetooth 4.2
    TrelvanoBLE window(nullptr);
    window.show();
    QLabel& version = *child<QLabel>(window, "LBL_controllerBleVersion");
    QPushButton& search = *child<QPushButton>(window, "PB_searchBLEDevices");
    ASSERT_TRUE(waitFor([&] { return version.text() != "UNKNOWN"; }));
    EXPECT_EQ(version.text(), "4.2");
    EXPECT_FALSE(search.isEnabled());
    QTest::qWait(300);  // longer than the search step would wait
    EXPECT_TRUE(world.scans().empty());

    // A later check with a newer controller enables searching for good.
    QPushButton& check = *child<QPushButton>(window, "PB_controllerCheck");
    world.setControllerVersion(9);
    check.click();
    EXPECT_EQ(version.text(), "5.0");
    EXPECT_TRUE(search.isEnabled());
    world.setControllerVersion(8);
    check.click();
    EXPECT_EQ(version.text(), "4.2");
    EXPECT_TRUE(search.isEnabled());
}

// A restarted instance binds the same ports once this process is gone: no UDP socket of the
// program or of the SDK may pass to a process it starts.
TEST(MainWindowStartUp, UdpSocketsAreCloseOnExec) {
    sdk::test::freshWorld();
    const auto window = startWindow(3);
    int sockets = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System)) {
        const int fd = entry.toInt();
        int type = 0;
        socklen_t length = sizeof type;
        sockaddr_storage address{};
        socklen_t addressLength = sizeof address;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_DGRAM) continue;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressLength) != 0 ||
            address.ss_family != AF_INET) {
            continue;
        }
        ++sockets;
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << "fd " << fd;
    }
    EXPECT_GE(sockets, 4);  // the client's two, the SDK's two
}

}  // namespace
}  // namespace trelvano::app::test
