// LED blink: sends 0x03 with the blink frequency and duration; the reply 0x04 shows its status in decimal.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

#include "commands/command_panel.h"

namespace Ui {
class ledblinkwidget;
}

class ledblinkwidget : public QWidget {
    Q_OBJECT

public:
    ledblinkwidget();
    ~ledblinkwidget() override;

    void setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx);

public slots:
    void applyNewStringList(QStringList sl);
    void onClick_PB_generate();
    void onClick_PB_copy_tx();
    void onClick_PB_tx();

private:
    std::unique_ptr<Ui::ledblinkwidget> ui;
    PanelBinding m_binding;
};
