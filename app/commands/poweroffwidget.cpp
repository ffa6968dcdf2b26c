/*
 * Sends the chosen combo box index as a power command through the shared panel functions and shows
 * the reply when it reports success. setBleDevice has to supply the binding before a send.
 */
#include "commands/poweroffwidget.h"

#include "support/sensor_protocol.h"
#include "ui_poweroffwidget.h"

poweroffwidget::poweroffwidget() : ui(std::make_unique<Ui::poweroffwidget>()) {
    ui->setupUi(this);
    styleButtons(this);
    ui->CBX_cmd->setCurrentIndex(1);
    connect(ui->PB_generate, &QPushButton::clicked, this, &poweroffwidget::onClick_PB_generate);
    connect(ui->PB_copy_tx, &QPushButton::clicked, this, &poweroffwidget::onClick_PB_copy_tx);
    connect(ui->PB_tx, &QPushButton::clicked, this, &poweroffwidget::onClick_PB_tx);
}

poweroffwidget::~poweroffwidget() = default;

void poweroffwidget::setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx) {
    bindPanel(m_binding, devs, devIdx, uuidIdx, featureIdx, "poweroffwidget DevHandle: 0x");
}

void poweroffwidget::applyNewStringList(QStringList sl) {
    // After a reply with another status LE_raw_rx shows the new line while LE_status keeps its
    // earlier text, so the two can belong to different replies.
    showStatusReplies(sl, CMD_POWER_REPLY, ui->LE_raw_rx, ui->LE_status, StatusDisplay::SuccessOnly);
}

// The code and the index of the chosen item.
void poweroffwidget::onClick_PB_generate() {
    // The index is the value on the wire, so the items' order in the form must stay as the sensor
    // expects it.
    showCommand(ui->LE_tx, {CMD_POWER, static_cast<std::uint8_t>(ui->CBX_cmd->currentIndex())});
}

void poweroffwidget::onClick_PB_copy_tx() { copyCommand(ui->LE_tx); }

void poweroffwidget::onClick_PB_tx() {
    onClick_PB_generate();
    sendCommand(m_binding, ui->LE_tx);
}
