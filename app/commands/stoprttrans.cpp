/*
 * Sends the command that ends the real-time transfer and shows the status of its reply, which
 * arrives later among the other notification lines.
 */
#include "commands/stoprttrans.h"

#include "support/sensor_protocol.h"
#include "ui_stoprttrans.h"

stoprttrans::stoprttrans() : ui(std::make_unique<Ui::stoprttrans>()) {
    ui->setupUi(this);
    styleButtons(this);
    connect(ui->PB_copy_tx, &QPushButton::clicked, this, &stoprttrans::onClick_PB_copy_tx);
    connect(ui->PB_tx, &QPushButton::clicked, this, &stoprttrans::onClick_PB_tx);
}

stoprttrans::~stoprttrans() = default;

void stoprttrans::setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx) {
    // Has to run before the first send, because sendCommand works from m_binding.
    bindPanel(m_binding, devs, devIdx, uuidIdx, featureIdx, "stoprttrans DevHandle: 0x");
}

void stoprttrans::applyNewStringList(QStringList sl) {
    // The reply code selects this panel's lines, since the host passes on lines meant for other
    // panels too.
    showStatusReplies(sl, CMD_RT_STOP_REPLY, ui->LE_raw_rx, ui->LE_status, StatusDisplay::SuccessOnly);
}

void stoprttrans::onClick_PB_copy_tx() { copyCommand(ui->LE_tx); }

// Sends the field as it stands, typed edits included.
void stoprttrans::onClick_PB_tx() { sendCommand(m_binding, ui->LE_tx); }
