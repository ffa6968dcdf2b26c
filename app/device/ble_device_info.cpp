/*
 * Writes a readable dump of one discovered Bluetooth device to the debug log, between two rules.
 * It only reads the device object. Optional data, such as the manufacturer entries and the service
 * UUIDs, is counted first and then listed one entry to a line.
 */
#include "device/ble_device_info.h"

#include <QBluetoothAddress>
#include <QBluetoothUuid>
#include <QDebug>
#include <QStringList>

namespace {

const char* const kRule = "----------------------------------------";

// The two flags are tested separately, so a dual-mode device gives "BLE Classic", and with neither
// set the result is "Unknown". Trimming removes the blank that each part ends with.
QString coreConfigurationText(QBluetoothDeviceInfo::CoreConfigurations configurations) {
    QString text;
    if (configurations & QBluetoothDeviceInfo::LowEnergyCoreConfiguration) text += QLatin1String("BLE ");
    if (configurations & QBluetoothDeviceInfo::BaseRateCoreConfiguration) text += QLatin1String("Classic ");
    return text.isEmpty() ? QStringLiteral("Unknown") : text.trimmed();
}

}  // namespace

void printDeviceInfo(const QBluetoothDeviceInfo& info) {
    // noquote keeps Qt from putting quotes around strings; it is repeated on every line because
    // each qDebug() starts a fresh stream.
    qDebug().noquote() << kRule;
    qDebug().noquote() << "蓝牙设备详细信息:";
    qDebug().noquote() << "名称 (Name):" << info.name();
    qDebug().noquote() << "地址 (Address):" << info.address().toString();
    qDebug().noquote() << "信号强度 (RSSI):" << info.rssi() << "dBm";
    qDebug().noquote() << "主要设备类 (Major Class):" << info.majorDeviceClass();
    qDebug().noquote() << "次要设备类 (Minor Class):" << info.minorDeviceClass();
    qDebug().noquote() << "服务类 (Service Classes):"
                       << QString::number(static_cast<unsigned>(info.serviceClasses()), 16).toUpper();
    qDebug().noquote() << "核心配置 (Core Config):" << info.coreConfigurations();
    qDebug().noquote() << "核心配置类型:" << coreConfigurationText(info.coreConfigurations());

    const QHash<quint16, QByteArray> manufacturerData = info.manufacturerData();
    if (manufacturerData.isEmpty()) {
        qDebug().noquote() << "制造商数据: 无";
    } else {
        qDebug().noquote() << "制造商数据数量:" << manufacturerData.size();
        // Hash entries come in no fixed order. Keys print in hex without padding, so 171 becomes
        // AB.
        for (auto entry = manufacturerData.cbegin(); entry != manufacturerData.cend(); ++entry) {
            qDebug().noquote() << "  厂商ID (Company ID):" << QString::number(entry.key(), 16).toUpper()
                               << "数据:" << entry.value().toHex().toUpper();
        }
    }

    QBluetoothDeviceInfo::DataCompleteness completeness = QBluetoothDeviceInfo::DataUnavailable;
    const QList<QBluetoothUuid> uuids = info.serviceUuids(&completeness);
    qDebug().noquote() << "服务数据数量:" << uuids.size() << "  Complete: " << completeness;
    for (const QBluetoothUuid& uuid : uuids) {
        bool ok = false;
        const quint32 value = uuid.toUInt32(&ok);
        // Prints decimal, then hex: 0x180F appears as 6159 -- 180F.
        qDebug().noquote() << "  服务UUID:" << value << " -- " << QString::number(value, 16).toUpper();
    }
    qDebug().noquote() << kRule;
}
