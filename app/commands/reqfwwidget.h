// Firmware information: sends 0x01 and shows the six fields of the 16-byte reply 0x02.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

#include "commands/command_panel.h"

namespace Ui {
class reqfwwidget;
}

class reqfwwidget : public QWidget {
    Q_OBJECT

public:
    reqfwwidget();
    ~reqfwwidget() override;

    void setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx);

public slots:
    void onClick_PB_copy_tx();
    void onClick_PB_tx();
    void applyNewStringList(QStringList sl);

private:
    std::unique_ptr<Ui::reqfwwidget> ui;
    PanelBinding m_binding;
};
