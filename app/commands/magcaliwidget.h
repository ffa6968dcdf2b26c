// Magnetometer calibration: sends 0x07 with the chosen step; the reply 0x08 shows its status in decimal.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

#include "commands/command_panel.h"

namespace Ui {
class magcaliwidget;
}

class magcaliwidget : public QWidget {
    Q_OBJECT

public:
    magcaliwidget();
    ~magcaliwidget() override;

    void setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx);

public slots:
    void applyNewStringList(QStringList sl);
    void onClick_PB_generate();
    void onClick_PB_copy_tx();
    void onClick_PB_tx();

private:
    std::unique_ptr<Ui::magcaliwidget> ui;
    PanelBinding m_binding;
};
