// A Bluetooth LE central built on Qt Bluetooth instead of the SDK: it lists the sensors a
// discovery finds, keeps one context per opened sensor, subscribes to the sensor's notifying
// characteristic, mirrors what it notifies into a capture file per sensor and sends queued
// writes one after the other, each after the previous one completed.
//
// Nothing in the program creates a manager. Its signals carry the names and arguments of the
// motion-capture page's slots. GUI thread only; devices are named by their address text.
#pragma once

#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QLowEnergyCharacteristic>
#include <QLowEnergyController>
#include <QLowEnergyDescriptor>
#include <QLowEnergyService>
#include <QMap>
#include <QObject>
#include <QString>

class QBluetoothDeviceDiscoveryAgent;

class BleManager : public QObject {
    Q_OBJECT

public:
    // Capture files go into captureDir.
    explicit BleManager(const QString& captureDir, QObject* parent = nullptr);
    ~BleManager() override;

    // Starts a discovery of Bluetooth LE devices; every device found goes to onDeviceDiscovered.
    void startDiscovery();
    // Creates the device's context with its capture file "data_<address>_<time>.txt" and its
    // controller, and connects; once connected, the controller discovers the device's services.
    void openDevice(const QBluetoothDeviceInfo& info);
    // Takes service over as the opened device's sensor service: follows its state, its data and
    // its errors and discovers its details; once they are known, subscribes to notifications.
    // onServiceDiscovered calls it with the service it creates. False when the device has no
    // context or has its service already.
    bool watchService(const QString& address, QLowEnergyService* service);
    // Queues a write to the device's write characteristic. Writes start once the device is
    // subscribed and go one at a time, each when the previous one completed or failed.
    void queueWrite(const QString& address, const QByteArray& data);

signals:
    void deviceDiscovered(QString name, QString address);
    void deviceServiceDiscoveryFinished(QString address);
    void connectionStatusChanged(QString address, bool connected);
    void dataReceived(QString address, QByteArray data);

public slots:
    // Sensors only (names starting with "Sensor_"): announced and their information printed.
    void onDeviceDiscovered(QBluetoothDeviceInfo info);
    void onConnected(QString address);
    void onDisconnected(QString address);
    void onServiceDiscovered(QBluetoothUuid newService, QString address);
    void onServiceDiscoveryFinished(QString address);
    void onCharacteristicChanged(QLowEnergyCharacteristic, QByteArray value);
    void onDescriptorWritten(QLowEnergyDescriptor, QByteArray newValue);
    void onServiceDiscoveryError(QLowEnergyService::ServiceError error);
    void onConnectErrorSlot(QLowEnergyController::Error newError, QString address);

private:
    // One per opened device; it lives as long as the manager.
    struct DeviceContext {
        QLowEnergyController* controller = nullptr;
        QLowEnergyService* service = nullptr;  // null until the sensor service is known
        QFile capture;
        bool subscribed = false;
        bool writing = false;  // a queued write is under way
        QList<QByteArray> writeQueue;
    };

    // The device's context, null when it has none; never adds an entry.
    DeviceContext* context(const QString& address) const;
    void onServiceStateChanged(const QString& address, QLowEnergyService::ServiceState state);
    void enableNotifications(const QString& address);
    void onSubscribed(const QString& address, const QLowEnergyDescriptor& descriptor);
    void onNotified(const QString& address, const QLowEnergyCharacteristic& characteristic,
                    const QByteArray& value);
    void onWriteDone(const QString& address);
    void pumpWrites(const QString& address);

    QMap<QString, DeviceContext*> m_devices;
    const QBluetoothUuid m_serviceUuid;
    const QBluetoothUuid m_notifyUuid;
    const QBluetoothUuid m_writeUuid;
    QString m_captureDir;
    QBluetoothDeviceDiscoveryAgent* m_discovery = nullptr;
};
