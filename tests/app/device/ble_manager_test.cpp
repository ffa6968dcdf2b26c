// The Qt Bluetooth device manager without a radio: its slots fed with Qt Bluetooth's own value
// types, and a sensor service of a local (peripheral) controller standing in for the remote one,
// whose signals the test emits as the Bluetooth stack would.
#include <gtest/gtest.h>

#include <QBluetoothAddress>
#include <QCoreApplication>
#include <QDir>
#include <QLowEnergyCharacteristicData>
#include <QLowEnergyDescriptorData>
#include <QLowEnergyServiceData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

#include "device/ble_manager.h"

namespace {

const QBluetoothUuid kService(QStringLiteral("8653000a-43e6-47b7-9cb0-5fc21d4ae340"));
const QBluetoothUuid kNotify(QStringLiteral("8653000b-43e6-47b7-9cb0-5fc21d4ae340"));
const QBluetoothUuid kWrite(QStringLiteral("8653000c-43e6-47b7-9cb0-5fc21d4ae340"));
// The capture file name checked further down carries this address without its colons, as
// C47F0E215A01.
const QString kAddress = QStringLiteral("C4:7F:0E:21:5A:01");
const auto kConfiguration = QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration;

// Qt's debug lines while the object lives.
class DebugLines {
public:
    // The handler is a plain function pointer, so the lambda can capture nothing and reaches the
    // current object through s_lines. It ignores the message type, so warnings are collected along
    // with debug lines. Only one object may live at a time, since a second would take over the
    // lines of the first.
    DebugLines() {
        s_lines = &lines;
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { s_lines->append(text); });
    }
    ~DebugLines() { qInstallMessageHandler(m_previous); }
    QStringList lines;

private:
    static QStringList* s_lines;
    QtMessageHandler m_previous;
};
QStringList* DebugLines::s_lines = nullptr;

QBluetoothDeviceInfo deviceInfo(const QString& name,
                                QBluetoothDeviceInfo::CoreConfigurations configurations) {
    QBluetoothDeviceInfo info(QBluetoothAddress(kAddress), name, 0);
    info.setCoreConfigurations(configurations);
    info.setRssi(-52);
    return info;
}

TEST(BleManager, AnnouncesSensorsOnlyAndPrintsWhatTheDiscoveryTells) {
    BleManager manager(QDir::tempPath());
    QSignalSpy announced(&manager, &BleManager::deviceDiscovered);

    QBluetoothDeviceInfo sensor = deviceInfo("Sensor_01", QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    sensor.setManufacturerData(0x0ABC, QByteArray::fromHex("01ff"));
    sensor.setServiceUuids(QVector<QBluetoothUuid>{QBluetoothUuid(quint32(0x180A))});
    // The capture spans all three calls, so the count of 15 below also includes whatever the two
    // devices that are not announced print.
    DebugLines debug;
    manager.onDeviceDiscovered(sensor);
    manager.onDeviceDiscovered(deviceInfo("sensor_02", QBluetoothDeviceInfo::LowEnergyCoreConfiguration));
    manager.onDeviceDiscovered(deviceInfo("Keyfob-7A", QBluetoothDeviceInfo::LowEnergyCoreConfiguration));

    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced[0], (QVariantList{"Sensor_01", kAddress}));
    // Numbers have their own forms in the printout: the company ID 0x0ABC loses its leading zero,
    // the data bytes come in upper-case hex, and the service UUID 0x180A appears as decimal 6154
    // and again as hex.
    for (const char* line : {"名称 (Name): Sensor_01", "地址 (Address): C4:7F:0E:21:5A:01",
                             "信号强度 (RSSI): -52 dBm", "核心配置类型: BLE", "制造商数据数量: 1",
                             "  厂商ID (Company ID): ABC 数据: 01FF", "  服务UUID: 6154  --  180A"}) {
        EXPECT_TRUE(debug.lines.contains(QString::fromUtf8(line))) << line << "\n"
                                                                   << debug.lines.join('\n').toStdString();
    }
    EXPECT_EQ(debug.lines.first(), debug.lines.last());  // the rules around the printout
    EXPECT_EQ(debug.lines.size(), 15);
}

TEST(BleManager, NamesTheCoreConfiguration) {
    // The values are flags, so a dual-mode device has both bits set and its line lists both names,
    // BLE first; no bit at all gives Unknown.
    const std::pair<QBluetoothDeviceInfo::CoreConfigurations, const char*> cases[] = {
        {QBluetoothDeviceInfo::LowEnergyCoreConfiguration, "核心配置类型: BLE"},
        {QBluetoothDeviceInfo::BaseRateCoreConfiguration, "核心配置类型: Classic"},
        {QBluetoothDeviceInfo::BaseRateAndLowEnergyCoreConfiguration, "核心配置类型: BLE Classic"},
        {QBluetoothDeviceInfo::UnknownCoreConfiguration, "核心配置类型: Unknown"},
    };
    BleManager manager(QDir::tempPath());
    for (const auto& [configurations, line] : cases) {
        // A fresh list for each case keeps a line of an earlier case from satisfying this one.
        DebugLines debug;
        manager.onDeviceDiscovered(deviceInfo("Sensor_01", configurations));
        EXPECT_TRUE(debug.lines.contains(QString::fromUtf8(line))) << line;
        // deviceInfo sets no manufacturer data, so the printout must say there is none instead of
        // giving a count.
        EXPECT_TRUE(debug.lines.contains(QString::fromUtf8("制造商数据: 无")));
    }
}

// Events for devices the manager never opened are reported and add no device: destroying the
// manager afterwards finds nothing to close.
TEST(BleManager, EventsOfUnknownDevicesAddNoDevice) {
    auto manager = std::make_unique<BleManager>(QDir::tempPath());
    QSignalSpy status(manager.get(), &BleManager::connectionStatusChanged);
    QSignalSpy finished(manager.get(), &BleManager::deviceServiceDiscoveryFinished);
    manager->onConnected(kAddress);
    manager->onServiceDiscovered(kService, kAddress);
    manager->onServiceDiscoveryFinished(kAddress);
    manager->onDisconnected(kAddress);
    manager->queueWrite(kAddress, "x");
    // The status signals go out even though no device is known, one for the connect and one for
    // the disconnect; service discovery likewise reports its end.
    EXPECT_EQ(status.size(), 2);
    EXPECT_EQ(status[0], (QVariantList{kAddress, true}));
    EXPECT_EQ(status[1], (QVariantList{kAddress, false}));
    EXPECT_EQ(finished.size(), 1);
    // Nothing is asserted about these four calls: they pass by returning. The default-constructed
    // characteristic and descriptor are invalid and belong to no service, and a direct call has no
    // sender object.
    manager->onServiceDiscoveryError(QLowEnergyService::UnknownError);
    manager->onConnectErrorSlot(QLowEnergyController::UnknownRemoteDeviceError, kAddress);
    manager->onCharacteristicChanged(QLowEnergyCharacteristic(), "x");
    manager->onDescriptorWritten(QLowEnergyDescriptor(), "x");
    manager.reset();
}

// The sensor's service as a local controller offers it: a write characteristic and a notifying
// one with its client configuration.
std::unique_ptr<QLowEnergyController> localSensorController(QLowEnergyService** service) {
    std::unique_ptr<QLowEnergyController> controller(QLowEnergyController::createPeripheral());
    QLowEnergyCharacteristicData write;
    write.setUuid(kWrite);
    write.setProperties(QLowEnergyCharacteristic::Write);
    QLowEnergyCharacteristicData notify;
    notify.setUuid(kNotify);
    notify.setProperties(QLowEnergyCharacteristic::Notify);
    // Two zero bytes mean notifications are off, so the 0100 seen later can only come from the
    // manager's subscription.
    notify.addDescriptor(QLowEnergyDescriptorData(kConfiguration, QByteArray(2, 0)));
    QLowEnergyServiceData data;
    data.setType(QLowEnergyServiceData::ServiceTypePrimary);
    data.setUuid(kService);
    data.setCharacteristics({write, notify});
    *service = controller->addService(data);
    return controller;
}

TEST(BleManager, SubscribesMirrorsNotificationsAndSendsEveryQueuedWrite) {
    QTemporaryDir captureDir;
    auto manager = std::make_unique<BleManager>(captureDir.path());
    // The controller of an opened device cannot connect without a radio; its context stays.
    manager->openDevice(deviceInfo("Sensor_01", QBluetoothDeviceInfo::LowEnergyCoreConfiguration));
    // A second open of the same address must not start another capture file, so the directory
    // holds exactly one.
    manager->openDevice(deviceInfo("Sensor_01", QBluetoothDeviceInfo::LowEnergyCoreConfiguration));
    const QStringList captures = QDir(captureDir.path()).entryList(QDir::Files);
    ASSERT_EQ(captures.size(), 1);
    EXPECT_TRUE(captures.first().startsWith(QLatin1String("data_C47F0E215A01_")))
        << captures.first().toStdString();

    QLowEnergyService* service = nullptr;
    const auto local = localSensorController(&service);
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(manager->watchService(kAddress, service));
    EXPECT_FALSE(manager->watchService(kAddress, service));  // the device has its service
    const QLowEnergyCharacteristic write = service->characteristic(kWrite);
    const QLowEnergyCharacteristic notify = service->characteristic(kNotify);
    const QLowEnergyDescriptor configuration = notify.descriptor(kConfiguration);

    // Writes wait for the subscription, which waits for the service's details.
    manager->queueWrite(kAddress, "one");
    manager->queueWrite(kAddress, "two");
    manager->queueWrite(kAddress, "three");
    // A write to a local service shows up at once as the characteristic's value, so this value
    // tells which write the manager issued last. Empty means none yet.
    EXPECT_EQ(service->characteristic(kWrite).value(), "");
    // The signal stands for the end of detail discovery and makes the manager write the client
    // configuration: 01 00, a little-endian 1, turns notifications on.
    emit service->stateChanged(QLowEnergyService::ServiceDiscovered);
    EXPECT_EQ(service->characteristic(kNotify).descriptor(kConfiguration).value(),
              QByteArray::fromHex("0100"));
    // The request alone releases nothing; the queue starts when descriptorWritten confirms it.
    EXPECT_EQ(service->characteristic(kWrite).value(), "");
    emit service->descriptorWritten(configuration, QByteArray::fromHex("0100"));

    // One write at a time, the next when the last one completed or failed.
    EXPECT_EQ(service->characteristic(kWrite).value(), "one");
    // Queued behind two and three while one is still in flight, so it must neither overtake them
    // nor replace the value.
    manager->queueWrite(kAddress, "four");
    EXPECT_EQ(service->characteristic(kWrite).value(), "one");
    emit service->characteristicWritten(write, "one");
    EXPECT_EQ(service->characteristic(kWrite).value(), "two");
    // The failed write is dropped, not retried: after two fails, three is sent and four still
    // waits.
    emit service->error(QLowEnergyService::CharacteristicWriteError);
    EXPECT_EQ(service->characteristic(kWrite).value(), "three");
    // The value matches the write in flight, yet the characteristic does not, so the queue must
    // stay put.
    emit service->characteristicWritten(notify, "three");  // not the write characteristic
    EXPECT_EQ(service->characteristic(kWrite).value(), "three");
    emit service->characteristicWritten(write, "three");
    EXPECT_EQ(service->characteristic(kWrite).value(), "four");

    // Notifications of the notifying characteristic go to the capture file and out.
    QSignalSpy received(manager.get(), &BleManager::dataReceived);
    emit service->characteristicChanged(notify, QByteArray::fromHex("2f0100"));
    // The same signal from the write characteristic must reach neither the spy nor the file, which
    // leaves two signals and six bytes.
    emit service->characteristicChanged(write, "ignored");
    emit service->characteristicChanged(notify, QByteArray::fromHex("2f0200"));
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[1], (QVariantList{kAddress, QByteArray::fromHex("2f0200")}));

    // The manager goes before the file is read, so that no bytes are still held back in its
    // buffer.
    manager.reset();
    QFile capture(captureDir.filePath(captures.first()));
    ASSERT_TRUE(capture.open(QIODevice::ReadOnly));
    // The payloads stand back to back, without separator, length or time.
    EXPECT_EQ(capture.readAll(), QByteArray::fromHex("2f01002f0200"));
}

// A service is accepted before its characteristics are known, so the lack of a notifying one shows
// only once its details are discovered, as a logged message.
TEST(BleManager, ServiceWithoutNotifyingCharacteristicIsNotSubscribed) {
    QTemporaryDir captureDir;
    BleManager manager(captureDir.path());
    manager.openDevice(deviceInfo("Sensor_01", QBluetoothDeviceInfo::LowEnergyCoreConfiguration));
    std::unique_ptr<QLowEnergyController> local(QLowEnergyController::createPeripheral());
    QLowEnergyServiceData data;
    data.setType(QLowEnergyServiceData::ServiceTypePrimary);
    data.setUuid(kService);
    QLowEnergyService* service = local->addService(data);
    ASSERT_TRUE(manager.watchService(kAddress, service));
    DebugLines debug;
    emit service->stateChanged(QLowEnergyService::ServiceDiscovered);
    // Qt's debug stream puts a QString in quotes, hence the quoted address.
    EXPECT_TRUE(
        debug.lines.contains(QStringLiteral("Notify characteristic not found for: \"C4:7F:0E:21:5A:01\"")))
        << debug.lines.join('\n').toStdString();
}

}  // namespace

// The application object has to exist before the tests create Qt objects that rely on it, and it
// lives until the last test has returned.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
