/*
 * Runs each sensor's connection as a chain of Qt signals: connecting starts the service discovery,
 * the matching service is adopted and its details are discovered, and then the notify descriptor
 * is written. The confirmation of that write marks the device subscribed and releases its queued
 * writes. The connections capture the address text rather than a pointer, and handlers find the
 * shared DeviceContext through m_devices. A notified value goes to the capture file first and then
 * out as dataReceived.
 */
#include "device/ble_manager.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QDateTime>
#include <QDebug>
#include <cstdio>

#include "device/ble_device_info.h"

namespace {

const char* const kServiceUuid = "8653000a-43e6-47b7-9cb0-5fc21d4ae340";
const char* const kNotifyUuid = "8653000b-43e6-47b7-9cb0-5fc21d4ae340";
const char* const kWriteUuid = "8653000c-43e6-47b7-9cb0-5fc21d4ae340";

QByteArray utf8(const QString& text) { return text.toUtf8(); }

}  // namespace

BleManager::BleManager(const QString& captureDir, QObject* parent)
    : QObject(parent),
      m_serviceUuid(QString::fromLatin1(kServiceUuid)),
      m_notifyUuid(QString::fromLatin1(kNotifyUuid)),
      m_writeUuid(QString::fromLatin1(kWriteUuid)),
      m_captureDir(captureDir) {}

BleManager::~BleManager() {
    for (DeviceContext* context : qAsConst(m_devices)) {
        // The service goes before its controller. The pointer is null, and the delete does
        // nothing, when no sensor service was adopted. Deleting both here also takes them off the
        // manager's child list, so QObject's destructor does not delete them again.
        delete context->service;
        if (context->controller != nullptr) {
            // Cutting the controller's signals first keeps disconnectFromDevice from running
            // onDisconnected, which would emit a status change from a manager that is being
            // destroyed.
            context->controller->disconnect(this);
            context->controller->disconnectFromDevice();
            delete context->controller;
        }
        if (context->capture.isOpen()) context->capture.close();
        delete context;
    }
    m_devices.clear();
}

BleManager::DeviceContext* BleManager::context(const QString& address) const {
    return m_devices.value(address, nullptr);
}

void BleManager::startDiscovery() {
    // The agent is created on the first call and kept, so its signal is connected once; connecting
    // on every call would announce each sensor several times.
    if (m_discovery == nullptr) {
        m_discovery = new QBluetoothDeviceDiscoveryAgent(this);
        connect(m_discovery, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                &BleManager::onDeviceDiscovered);
    }
    m_discovery->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void BleManager::openDevice(const QBluetoothDeviceInfo& info) {
    const QString address = info.address().toString();
    // A context stays in the map until the destructor, so an address can be opened once per
    // manager.
    if (m_devices.contains(address)) {
        qDebug() << "Device already in context:" << address;
        return;
    }
    auto* device = new DeviceContext;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    // The colons come out of the address because Windows does not accept them in file names: 0A:1B
    // becomes 0A1B. The time stamp gives later runs files of their own.
    device->capture.setFileName(
        m_captureDir + QLatin1Char('/') +
        QStringLiteral("data_%1_%2.txt").arg(QString(address).remove(QLatin1Char(':')), stamp));
    // A capture file that cannot be opened does not stop the connection: onNotified checks isOpen
    // and still emits the data.
    if (!device->capture.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qDebug() << "Failed to open file for device:" << address;
    }
    device->controller = QLowEnergyController::createCentral(info, this);
    // The context must be in the map before connectToDevice, because the handlers look it up by
    // address.
    m_devices.insert(address, device);

    QLowEnergyController* controller = device->controller;
    connect(controller, &QLowEnergyController::connected, this, [this, address] { onConnected(address); });
    connect(controller, &QLowEnergyController::disconnected, this,
            [this, address] { onDisconnected(address); });
    connect(controller, &QLowEnergyController::serviceDiscovered, this,
            [this, address](const QBluetoothUuid& uuid) { onServiceDiscovered(uuid, address); });
    connect(controller, &QLowEnergyController::discoveryFinished, this,
            [this, address] { onServiceDiscoveryFinished(address); });
    // QOverload picks the signal, since the controller has a getter of the same name.
    connect(controller, QOverload<QLowEnergyController::Error>::of(&QLowEnergyController::error), this,
            [this, address](QLowEnergyController::Error error) { onConnectErrorSlot(error, address); });
    controller->connectToDevice();
}

void BleManager::queueWrite(const QString& address, const QByteArray& data) {
    DeviceContext* device = context(address);
    if (device == nullptr) return;
    // The append comes before the pump, which does nothing while the device is unsubscribed or a
    // write is under way. In those cases onSubscribed or onWriteDone sends the entry later.
    device->writeQueue.append(data);
    pumpWrites(address);
}

void BleManager::onDeviceDiscovered(QBluetoothDeviceInfo info) {
    if (!info.name().startsWith(QLatin1String("Sensor_"))) return;
    emit deviceDiscovered(info.name(), info.address().toString());
    printDeviceInfo(info);
}

void BleManager::onConnected(QString address) {
    emit connectionStatusChanged(address, true);
    if (DeviceContext* device = context(address)) device->controller->discoverServices();
}

void BleManager::onDisconnected(QString address) {
    emit connectionStatusChanged(address, false);
    qDebug() << "Device disconnected:" << address;
}

void BleManager::onServiceDiscovered(QBluetoothUuid newService, QString address) {
    std::printf("Service discovered: %s\n", utf8(newService.toString()).constData());
    DeviceContext* device = context(address);
    // Other services are only printed. A context holds one service, so a second report of the same
    // UUID creates no second object.
    if (newService != m_serviceUuid || device == nullptr || device->service != nullptr) return;
    QLowEnergyService* service = device->controller->createServiceObject(newService, this);
    if (service == nullptr) return;
    watchService(address, service);
}

bool BleManager::watchService(const QString& address, QLowEnergyService* service) {
    DeviceContext* device = context(address);
    if (device == nullptr || device->service != nullptr) return false;
    // The manager becomes the parent whoever created the service, which matches the delete in the
    // destructor.
    service->setParent(this);
    device->service = service;
    std::printf("Service name: %s\n", utf8(service->serviceName()).constData());
    for (const QBluetoothUuid& included : service->includedServices()) {
        std::printf("Included service: %s\n", utf8(included.toString()).constData());
    }
    std::printf("Service state1   %d \n", static_cast<int>(service->state()));

    connect(
        service, &QLowEnergyService::stateChanged, this,
        [this, address](QLowEnergyService::ServiceState state) { onServiceStateChanged(address, state); });
    connect(service, &QLowEnergyService::characteristicChanged, this,
            [this, address](const QLowEnergyCharacteristic& characteristic, const QByteArray& value) {
                onNotified(address, characteristic, value);
            });
    connect(service, QOverload<QLowEnergyService::ServiceError>::of(&QLowEnergyService::error), this,
            [this, address](QLowEnergyService::ServiceError error) {
                std::printf("Service address %s error: %d \n", utf8(address).constData(),
                            static_cast<int>(error));
                // A failed write counts as done, because characteristicWritten does not follow it;
                // without this call the writing flag would stay set and the queue would stop.
                if (error == QLowEnergyService::CharacteristicWriteError) onWriteDone(address);
            });
    connect(service, &QLowEnergyService::descriptorWritten, this,
            [this, address](const QLowEnergyDescriptor& descriptor, const QByteArray&) {
                onSubscribed(address, descriptor);
            });
    connect(service, &QLowEnergyService::characteristicWritten, this,
            [this, address](const QLowEnergyCharacteristic& characteristic, const QByteArray&) {
                if (characteristic.uuid() == m_writeUuid) onWriteDone(address);
            });
    // Started after the connections above, so that the state change that leads to
    // enableNotifications is not missed.
    service->discoverDetails();
    return true;
}

void BleManager::onServiceStateChanged(const QString& address, QLowEnergyService::ServiceState state) {
    std::printf("Service state2   %d \n", static_cast<int>(state));
    if (state == QLowEnergyService::ServiceDiscovered) enableNotifications(address);
}

void BleManager::enableNotifications(const QString& address) {
    // The context and its service exist here: the call comes from a signal that watchService
    // connects after storing the service.
    QLowEnergyService* service = context(address)->service;
    const QLowEnergyCharacteristic notify = service->characteristic(m_notifyUuid);
    if (!notify.isValid()) {
        qWarning() << "Notify characteristic not found for:" << address;
        return;
    }
    const QLowEnergyDescriptor configuration =
        notify.descriptor(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration);
    // The bytes are 0x0001 in little-endian order, the standard value that turns notifications on.
    // The answer arrives as descriptorWritten and ends in onSubscribed.
    if (configuration.isValid()) service->writeDescriptor(configuration, QByteArray::fromHex("0100"));
}

void BleManager::onSubscribed(const QString& address, const QLowEnergyDescriptor& descriptor) {
    if (descriptor.type() != QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration) return;
    context(address)->subscribed = true;
    qDebug() << "Subscribed to notifications for:" << address;
    // Sends the first of the writes that were queued before the subscription.
    pumpWrites(address);
}

void BleManager::onNotified(const QString& address, const QLowEnergyCharacteristic& characteristic,
                            const QByteArray& value) {
    if (characteristic.uuid() != m_notifyUuid) return;
    QFile& capture = context(address)->capture;
    if (capture.isOpen()) {
        // Values are appended as raw bytes with nothing between them. The flush hands each one to
        // the system before the listeners see it.
        capture.write(value);
        capture.flush();
    }
    emit dataReceived(address, value);
}

void BleManager::onWriteDone(const QString& address) {
    context(address)->writing = false;
    pumpWrites(address);
}

void BleManager::pumpWrites(const QString& address) {
    DeviceContext* device = context(address);
    // Every path that may send ends in this test, which keeps one write under way per device. With
    // A and B queued before the subscription, onSubscribed sends A, the flag holds B back, and A's
    // completion clears the flag and sends B.
    if (device == nullptr || !device->subscribed || device->writing || device->writeQueue.isEmpty()) return;
    const QByteArray entry = device->writeQueue.takeFirst();
    const QLowEnergyCharacteristic write = device->service->characteristic(m_writeUuid);
    if (!write.isValid()) return;
    // Set before the call, so that a completion or error signalled during the call clears the flag
    // for good instead of being overwritten.
    device->writing = true;
    // WriteWithResponse is needed for the queue: Qt emits characteristicWritten for this mode, and
    // that signal releases the next entry.
    device->service->writeCharacteristic(write, entry, QLowEnergyService::WriteWithResponse);
}

void BleManager::onServiceDiscoveryFinished(QString address) {
    qDebug() << "Service discovery finished for:" << address;
    emit deviceServiceDiscoveryFinished(address);
}

void BleManager::onCharacteristicChanged(QLowEnergyCharacteristic, QByteArray) {}

void BleManager::onDescriptorWritten(QLowEnergyDescriptor, QByteArray) {}

void BleManager::onServiceDiscoveryError(QLowEnergyService::ServiceError error) {
    std::printf("Service discovery error: %d \n", static_cast<int>(error));
}

void BleManager::onConnectErrorSlot(QLowEnergyController::Error newError, QString address) {
    std::printf("onConnectErrorSlot Connect error: %s %d \n", utf8(address).constData(),
                static_cast<int>(newError));
}
