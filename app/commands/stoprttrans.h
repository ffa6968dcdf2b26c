// Stop of the real-time transfer: sends 0x30; the reply 0x31 shows success.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

#include "commands/command_panel.h"

namespace Ui {
class stoprttrans;
}

class stoprttrans : public QWidget {
    Q_OBJECT

public:
    stoprttrans();
    ~stoprttrans() override;

    void setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx);

public slots:
    void applyNewStringList(QStringList sl);
    void onClick_PB_copy_tx();
    void onClick_PB_tx();

private:
    std::unique_ptr<Ui::stoprttrans> ui;
    PanelBinding m_binding;
};
