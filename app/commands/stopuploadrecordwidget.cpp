/*
 * Sends the command that ends a recording upload and shows the status of its reply. The command
 * text lives in LE_tx, so copying and sending share one source.
 */
#include "commands/stopuploadrecordwidget.h"

#include "support/sensor_protocol.h"
#include "ui_stopuploadrecordwidget.h"

stopuploadrecordwidget::stopuploadrecordwidget() : ui(std::make_unique<Ui::stopuploadrecordwidgetClass>()) {
    // Comes first because it creates the widgets that the styling and the connections below use.
    ui->setupUi(this);
    styleButtons(this);
    connect(ui->PB_copy_tx, &QPushButton::clicked, this, &stopuploadrecordwidget::onClick_PB_copy_tx);
    connect(ui->PB_tx, &QPushButton::clicked, this, &stopuploadrecordwidget::onClick_PB_tx);
}

// Defined here because the form type must be complete where unique_ptr deletes it.
stopuploadrecordwidget::~stopuploadrecordwidget() = default;

void stopuploadrecordwidget::setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx) {
    bindPanel(m_binding, devs, devIdx, uuidIdx, featureIdx, "stopuploadrecordwidget DevHandle: 0x");
}

void stopuploadrecordwidget::applyNewStringList(QStringList sl) {
    showStatusReplies(sl, CMD_UPLOAD_STOP_REPLY, ui->LE_raw_rx, ui->LE_status, StatusDisplay::SuccessOnly);
}

void stopuploadrecordwidget::onClick_PB_copy_tx() { copyCommand(ui->LE_tx); }

// Sends the field as it stands, typed edits included.
void stopuploadrecordwidget::onClick_PB_tx() { sendCommand(m_binding, ui->LE_tx); }
