// Stop of a recording upload: sends 0x28; the reply 0x29 shows success.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

#include "commands/command_panel.h"

namespace Ui {
// Declared only, which keeps the generated form header out of every file that includes this one;
// the destructor is therefore defined in the .cpp.
class stopuploadrecordwidgetClass;
}

class stopuploadrecordwidget : public QWidget {
    Q_OBJECT

public:
    stopuploadrecordwidget();
    ~stopuploadrecordwidget() override;

    void setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx);

public slots:
    void applyNewStringList(QStringList sl);
    void onClick_PB_copy_tx();
    void onClick_PB_tx();

private:
    std::unique_ptr<Ui::stopuploadrecordwidgetClass> ui;
    // Filled by setBleDevice and used by each send.
    PanelBinding m_binding;
};
