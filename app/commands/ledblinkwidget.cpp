/*
 * Builds a four-byte command from a frequency choice and a duration field, sends it through the
 * shared panel functions and shows the status of matching replies. setBleDevice has to fill the
 * binding before a send.
 */
#include "commands/ledblinkwidget.h"

#include "support/sensor_protocol.h"
#include "ui_ledblinkwidget.h"

ledblinkwidget::ledblinkwidget() : ui(std::make_unique<Ui::ledblinkwidget>()) {
    ui->setupUi(this);
    styleButtons(this);
    // Keeps the duration within the two bytes the command has for it.
    acceptUint16Only(ui->LE_blinkMs);
    connect(ui->PB_generate, &QPushButton::clicked, this, &ledblinkwidget::onClick_PB_generate);
    connect(ui->PB_copy_tx, &QPushButton::clicked, this, &ledblinkwidget::onClick_PB_copy_tx);
    connect(ui->PB_tx, &QPushButton::clicked, this, &ledblinkwidget::onClick_PB_tx);
}

ledblinkwidget::~ledblinkwidget() = default;

void ledblinkwidget::setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx) {
    bindPanel(m_binding, devs, devIdx, uuidIdx, featureIdx, "ledblinkwidget DevHandle: 0x");
}

void ledblinkwidget::applyNewStringList(QStringList sl) {
    showStatusReplies(sl, CMD_LED_BLINK_REPLY, ui->LE_raw_rx, ui->LE_status, StatusDisplay::Decimal);
}

// The code, the frequency in Hz, the duration in milliseconds (low byte first).
void ledblinkwidget::onClick_PB_generate() {
    // Takes the item's text, not its index, so the items must be plain numbers; toInt gives 0 for
    // other text.
    const auto frequency = static_cast<std::uint8_t>(ui->CBX_blinkFreq->currentText().toInt());
    const std::uint16_t milliseconds = uint16FieldValue(ui->LE_blinkMs);
    // 1000 ms is 0x03E8, so with a frequency of 5 the field reads "03 05 E8 03 ".
    showCommand(ui->LE_tx, {CMD_LED_BLINK, frequency, static_cast<std::uint8_t>(milliseconds & 0xFF),
                            static_cast<std::uint8_t>(milliseconds >> 8)});
}

void ledblinkwidget::onClick_PB_copy_tx() { copyCommand(ui->LE_tx); }

void ledblinkwidget::onClick_PB_tx() {
    // The command is rebuilt from the inputs before each send, so an edit made directly in LE_tx
    // is lost.
    onClick_PB_generate();
    sendCommand(m_binding, ui->LE_tx);
}
