/*
 * Drives simulated sensors through the SDK's device table and reads what their tabs show, so that
 * a test can go from a sensor's name to the lines of its panel. The row returned by connectSensor
 * is the key to the rest: openTab builds a tab on it and writeCommand sends to it. advanceClock
 * lets the sensors act in simulated time, while waitFor processes the Qt events that bring their
 * lines to a LineRecorder, so waiting for a reply takes both.
 */
#include "device_tab_support.h"

#include <gtest/gtest.h>
#include <trelvano/ble/sim.h>

#include <QLabel>
#include <cstring>

#include "support/hex_text.h"

namespace trelvano::app::test {

int connectSensor(const std::string& name) {
    const BLEDevices_TypeDef* devices = QRX_SDK_getBleDevs();
    auto find = [&] {
        for (int row = 0; row < QRX_SDK_MAX_DEVICES; ++row) {
            if (devices[row].valid == 1 && name == devices[row].name) {
                return row;
            }
        }
        return -1;
    };
    // A sensor already in the table is not scanned for again, so one scan can serve several
    // sensors.
    if (find() < 0) {
        EXPECT_EQ(QRX_SDK_ScanDevice(1000), 0);
    }
    const int row = find();
    EXPECT_GE(row, 0) << name << " was not found";
    if (row >= 0) {
        EXPECT_EQ(QRX_SDK_ConnectDeviceByIndex(row, nullptr), 0);
    }
    // Still -1 when the name was not found, as EXPECT records the failure without leaving the
    // function.
    return row;
}

int sensorServiceIndex(int row) {
    const BLEDevices_TypeDef& entry = QRX_SDK_getBleDevs()[row];
    for (int s = 0; s < entry.serviceCount; ++s) {
        if (entry.serviceUuids[s] == ble::sim::kSensorService) {
            return s;
        }
    }
    return -1;
}

std::unique_ptr<BleServiceWidget> openTab(int row) {
    auto tab = std::make_unique<BleServiceWidget>();
    tab->setName(QString::fromLocal8Bit(QRX_SDK_getBleDevs()[row].name));
    tab->setDevice(QRX_SDK_getBleDevs(), row);
    tab->resize(1400, 900);
    tab->show();
    return tab;
}

std::vector<BleFeatureWidget*> featurePanels(BleServiceWidget& tab) {
    std::vector<BleFeatureWidget*> panels;
    for (BleFeatureWidget* panel : tab.findChildren<BleFeatureWidget*>()) {
        panels.push_back(panel);
    }
    // findChildren keeps creation order, which is characteristic order.
    return panels;
}

BleFeatureWidget* notifyPanel(BleServiceWidget& tab) {
    for (BleFeatureWidget* panel : featurePanels(tab)) {
        if (panel->findChild<QLabel*>(QStringLiteral("LBL_featureID"))->text() == QStringLiteral("0xB")) {
            return panel;
        }
    }
    return nullptr;
}

void writeCommand(int row, const std::vector<std::uint8_t>& bytes) {
    // ASSERT leaves only this function, so a refused write skips the clock step but the calling
    // test goes on.
    ASSERT_EQ(QRX_SDK_getBleWriteResult(row, sensorServiceIndex(row), 0, bytes.data(),
                                        static_cast<int>(bytes.size())),
              0);
    advanceClock(std::chrono::milliseconds(1));
}

bool syncLines(int row, const LineRecorder& lines) {
    const auto replies = [&] {
        int count = 0;
        for (const QString& line : lines.lines()) count += line.startsWith(QLatin1String("02 "));
        return count;
    };
    // Replies already there are counted first, so an old one cannot pass for the answer to this
    // request.
    const int before = replies();
    writeCommand(row, {0x01});
    return waitFor([&] { return replies() > before; });
}

void advanceClock(std::chrono::microseconds by) { ble::sim::world().advance(by); }

LineRecorder::LineRecorder(BleFeatureWidget* panel) {
    // Passing this as the context object ends the connection with the recorder, so the panel may
    // outlive it.
    connect(panel, &BleFeatureWidget::rxNewFrameList, this,
            [this](const QStringList& sl) { m_lines.append(sl); });
}

QString lineOf(const std::vector<std::uint8_t>& bytes) { return hexText(bytes.data(), bytes.size()); }

std::vector<std::uint8_t> bytesOf(const QString& line) {
    std::vector<std::uint8_t> bytes(512, 0);
    unsigned count = 0;
    hexStringToBytes(line, bytes.data(), static_cast<unsigned>(bytes.size()), &count);
    bytes.resize(count);
    return bytes;
}

}  // namespace trelvano::app::test
