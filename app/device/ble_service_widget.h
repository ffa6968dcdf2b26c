// The tab of one connected device: its name and MTU and, for the sensor service 0x000A, one
// characteristic panel per characteristic. GUI thread only.
#pragma once

#include <TrelvanoBle_SDK.h>

#include <QString>
#include <QWidget>
#include <memory>

namespace Ui {
class BleServiceWidget;
}

class BleServiceWidget : public QWidget {
    Q_OBJECT

public:
    explicit BleServiceWidget(QWidget* parent = nullptr);
    ~BleServiceWidget() override;

    // The device name the main window set; handed to every characteristic panel.
    void setName(const QString& name) { m_name = name; }
    const QString& name() const { return m_name; }

    // Fills the tab from devs[devIdx]; once, after setName.
    void setDevice(BLEDevices_TypeDef* devs, int devIdx);
    // The device's row in the table given to setDevice, -1 before.
    int deviceIndex() const { return m_devIdx; }

private:
    std::unique_ptr<Ui::BleServiceWidget> ui;
    BLEDevices_TypeDef* m_devs = nullptr;
    int m_devIdx = -1;
    QString m_name;
};
