/*
 * Builds a two-byte command from the combo box, sends it through the shared panel functions and
 * shows the status of matching replies. setBleDevice has to run before a send, since it fills the
 * binding the write uses.
 */
#include "commands/fusionalgwidget.h"

#include "support/sensor_protocol.h"
#include "ui_fusionalgwidget.h"

fusionalgwidget::fusionalgwidget() : ui(std::make_unique<Ui::fusionalgwidget>()) {
    ui->setupUi(this);
    styleButtons(this);
    ui->CBX_cmd->setCurrentIndex(2);
    connect(ui->PB_generate, &QPushButton::clicked, this, &fusionalgwidget::onClick_PB_generate);
    connect(ui->PB_copy_tx, &QPushButton::clicked, this, &fusionalgwidget::onClick_PB_copy_tx);
    connect(ui->PB_tx, &QPushButton::clicked, this, &fusionalgwidget::onClick_PB_tx);
}

// Defined here because unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
fusionalgwidget::~fusionalgwidget() = default;

void fusionalgwidget::setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx) {
    bindPanel(m_binding, devs, devIdx, uuidIdx, featureIdx, "fusionalgwidget DevHandle: 0x");
}

void fusionalgwidget::applyNewStringList(QStringList sl) {
    showStatusReplies(sl, CMD_FUSION_REPLY, ui->LE_raw_rx, ui->LE_status, StatusDisplay::Decimal);
}

// The code and the index of the chosen item.
void fusionalgwidget::onClick_PB_generate() {
    // The third item has index 2, so the field then reads "09 02 ".
    showCommand(ui->LE_tx, {CMD_FUSION, static_cast<std::uint8_t>(ui->CBX_cmd->currentIndex())});
}

void fusionalgwidget::onClick_PB_copy_tx() { copyCommand(ui->LE_tx); }

void fusionalgwidget::onClick_PB_tx() {
    // Rebuilding first makes the sent bytes follow the combo box; text edited by hand in LE_tx is
    // overwritten.
    onClick_PB_generate();
    sendCommand(m_binding, ui->LE_tx);
}
