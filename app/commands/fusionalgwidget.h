// Attitude fusion: sends 0x09 with six-axis or nine-axis mode; the reply 0x0A shows its status in decimal.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

#include "commands/command_panel.h"

namespace Ui {
class fusionalgwidget;
}

class fusionalgwidget : public QWidget {
    Q_OBJECT

public:
    fusionalgwidget();
    ~fusionalgwidget() override;

    void setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx);

public slots:
    void applyNewStringList(QStringList sl);
    void onClick_PB_generate();
    void onClick_PB_copy_tx();
    void onClick_PB_tx();

private:
    std::unique_ptr<Ui::fusionalgwidget> ui;
    PanelBinding m_binding;
};
