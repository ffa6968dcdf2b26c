// The characteristic panel: the operator's access to one characteristic of a device (read, write
// as text or hex, clipboard, subscribe). Subscribing makes it the host of the sensor's command
// panels and starts the notification pump that feeds them; the panel of 0x000B subscribes as
// soon as it is bound. GUI thread only.
#pragma once

#include <TrelvanoBle_SDK.h>

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "device/notify_pump.h"

namespace Ui {
class BleFeatureWidget;
}
class reqfwwidget;
class ledblinkwidget;
class poweroffwidget;
class magcaliwidget;
class fusionalgwidget;
class startrecordwidget;
class stoprecordwidget;
class uploadrecordwidget;
class stopuploadrecordwidget;
class parsertframe;
class stoprttrans;
class sensor3dwidget;

class BleFeatureWidget : public QWidget {
    Q_OBJECT

public:
    explicit BleFeatureWidget(QWidget* parent = nullptr);
    ~BleFeatureWidget() override;

    // Binds the panel to characteristic featureIdx of service uuidIdx of devs[devIdx]; once.
    void setFeature(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx);

    // The device name, handed down by the device tab before setFeature.
    void setName(const QString& name) { m_name = name; }
    const QString& name() const { return m_name; }

signals:
    // The notification lines the pump gathered, one per notification, oldest first.
    void rxNewFrameList(QStringList sl);

public slots:
    void onClick_PB_read();
    void onClick_PB_write();
    void onClick_PB_writeHex();
    void onClick_PB_notify();
    void onTimerCheckStandardStatus();
    void onClick_PB_pasteAsHex();
    void onClick_PB_pasteAsString();
    void onClick_PB_copyAsHex();
    void onClick_PB_copyAsString();

private:
    void hostPanels();
    template <typename Panel>
    Panel* hostPanel(const char* objectName, const QString& title);

    std::unique_ptr<Ui::BleFeatureWidget> ui;
    BLEDevices_TypeDef* m_devs = nullptr;
    BLEDevices_TypeDef m_record{};
    int m_devIdx = -1;
    int m_uuidIdx = -1;
    int m_featureIdx = -1;
    QString m_name;

    // The hosted panels, null until the subscription.
    reqfwwidget* m_reqfw = nullptr;
    ledblinkwidget* m_ledblink = nullptr;
    poweroffwidget* m_poweroff = nullptr;
    magcaliwidget* m_magcali = nullptr;
    fusionalgwidget* m_fusionalg = nullptr;
    startrecordwidget* m_startrecord = nullptr;
    stoprecordwidget* m_stoprecord = nullptr;
    uploadrecordwidget* m_uploadrecord = nullptr;
    stopuploadrecordwidget* m_stopuploadrecord = nullptr;
    parsertframe* m_parsertframe = nullptr;
    stoprttrans* m_stoprttrans = nullptr;
    sensor3dwidget* m_widget3d = nullptr;  // the cuboid that the data panels' frames turn

    QTimer m_pumpTimer;
    MyThread m_pump;
};
