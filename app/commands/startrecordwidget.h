// Start of a recording on the sensor: sends 0x20 with the rate, the duration and a name made of the
// moment of sending; the reply 0x21 shows success or that a recording already runs.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

#include "commands/command_panel.h"

class QDateTime;

namespace Ui {
class startrecordClass;
}

// The name of a recording started at moment: "yyMMddhhmmss", the hour from 00 to 23.
QString recordNameAt(const QDateTime& moment);

class startrecordwidget : public QWidget {
    Q_OBJECT

public:
    startrecordwidget();
    ~startrecordwidget() override;

    void setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx);

public slots:
    void applyNewStringList(QStringList sl);
    void onClick_PB_generate();
    void onClick_PB_copy_tx();
    void onClick_PB_tx();

private:
    std::unique_ptr<Ui::startrecordClass> ui;
    PanelBinding m_binding;
};
