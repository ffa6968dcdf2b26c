/*
 * Sends the stop-recording command held in an editable field and shows the status of the reply.
 * There is no generate step: the text of LE_tx is what gets copied and sent.
 */
#include "commands/stoprecordwidget.h"

#include "support/sensor_protocol.h"
#include "ui_stoprecordwidget.h"

stoprecordwidget::stoprecordwidget() : ui(std::make_unique<Ui::stoprecordwidgetClass>()) {
    ui->setupUi(this);
    styleButtons(this);
    connect(ui->PB_copy_tx, &QPushButton::clicked, this, &stoprecordwidget::onClick_PB_copy_tx);
    connect(ui->PB_tx, &QPushButton::clicked, this, &stoprecordwidget::onClick_PB_tx);
}

stoprecordwidget::~stoprecordwidget() = default;

void stoprecordwidget::setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx) {
    bindPanel(m_binding, devs, devIdx, uuidIdx, featureIdx, "stoprecordwidget DevHandle: 0x");
}

void stoprecordwidget::applyNewStringList(QStringList sl) {
    // The start panel also asks for the already-recording state; a stop has no such case, hence
    // SuccessOnly.
    showStatusReplies(sl, CMD_RECORD_STOP_REPLY, ui->LE_raw_rx, ui->LE_status, StatusDisplay::SuccessOnly);
}

void stoprecordwidget::onClick_PB_copy_tx() { copyCommand(ui->LE_tx); }

// Sends the field as it stands, typed edits included.
void stoprecordwidget::onClick_PB_tx() { sendCommand(m_binding, ui->LE_tx); }
