// Power off or restart: sends 0x05 with the chosen action; the reply 0x06 shows success.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

#include "commands/command_panel.h"

namespace Ui {
class poweroffwidget;
}

class poweroffwidget : public QWidget {
    Q_OBJECT

public:
    poweroffwidget();
    ~poweroffwidget() override;

    void setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx);

public slots:
    void applyNewStringList(QStringList sl);
    void onClick_PB_generate();
    void onClick_PB_copy_tx();
    void onClick_PB_tx();

private:
    std::unique_ptr<Ui::poweroffwidget> ui;
    PanelBinding m_binding;
};
