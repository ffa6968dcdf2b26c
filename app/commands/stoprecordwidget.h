// Stop of the recording on the sensor: sends 0x22; the reply 0x23 shows success.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

#include "commands/command_panel.h"

namespace Ui {
class stoprecordwidgetClass;
}

class stoprecordwidget : public QWidget {
    Q_OBJECT

public:
    stoprecordwidget();
    ~stoprecordwidget() override;

    void setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx);

public slots:
    void applyNewStringList(QStringList sl);
    void onClick_PB_copy_tx();
    void onClick_PB_tx();

private:
    std::unique_ptr<Ui::stoprecordwidgetClass> ui;
    PanelBinding m_binding;
};
