/*
 * Sends the chosen combo box index as a calibration command through the shared panel functions and
 * shows the status of matching replies. The binding from setBleDevice must be in place before a
 * send.
 */
#include "commands/magcaliwidget.h"

#include "support/sensor_protocol.h"
#include "ui_magcaliwidget.h"

magcaliwidget::magcaliwidget() : ui(std::make_unique<Ui::magcaliwidget>()) {
    ui->setupUi(this);
    // Has to follow setupUi, which creates the buttons that styleButtons looks for.
    styleButtons(this);
    ui->CBX_cmd->setCurrentIndex(1);
    connect(ui->PB_generate, &QPushButton::clicked, this, &magcaliwidget::onClick_PB_generate);
    connect(ui->PB_copy_tx, &QPushButton::clicked, this, &magcaliwidget::onClick_PB_copy_tx);
    connect(ui->PB_tx, &QPushButton::clicked, this, &magcaliwidget::onClick_PB_tx);
}

magcaliwidget::~magcaliwidget() = default;

void magcaliwidget::setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx) {
    bindPanel(m_binding, devs, devIdx, uuidIdx, featureIdx, "magcaliwidget DevHandle:");
}

void magcaliwidget::applyNewStringList(QStringList sl) {
    showStatusReplies(sl, CMD_MAG_CALI_REPLY, ui->LE_raw_rx, ui->LE_status, StatusDisplay::Decimal);
}

// The code and the index of the chosen item.
void magcaliwidget::onClick_PB_generate() {
    // The item's position is the value sent, so reordering the items changes the command: index 1
    // gives "07 01 ".
    showCommand(ui->LE_tx, {CMD_MAG_CALI, static_cast<std::uint8_t>(ui->CBX_cmd->currentIndex())});
}

void magcaliwidget::onClick_PB_copy_tx() { copyCommand(ui->LE_tx); }

void magcaliwidget::onClick_PB_tx() {
    // Refreshes LE_tx from the combo box, so a choice made after the last generate is the one
    // sent.
    onClick_PB_generate();
    sendCommand(m_binding, ui->LE_tx);
}
