/*
 * Builds the start-recording command from the form, sends it and shows the status reply. The text
 * in LE_tx links the steps: generating fills it, copying and sending read it. Sending generates
 * first, so the rate, duration and name are those of the click. Replies arrive apart from this,
 * through applyNewStringList.
 */
#include "commands/startrecordwidget.h"

#include <QDateTime>
#include "support/sensor_protocol.h"
#include "ui_startrecordwidget.h"

namespace {
constexpr int kRecordNameLength = 12;
}

// With no AM/PM part in the format, Qt counts hh in 24 hours, so 3 pm gives 15. Six two-digit
// parts make up the twelve characters of kRecordNameLength.
QString recordNameAt(const QDateTime& moment) { return moment.toString(QStringLiteral("yyMMddhhmmss")); }

startrecordwidget::startrecordwidget() : ui(std::make_unique<Ui::startrecordClass>()) {
    ui->setupUi(this);
    styleButtons(this);
    acceptUint16Only(ui->LE_storeDuration);
    connect(ui->PB_generate, &QPushButton::clicked, this, &startrecordwidget::onClick_PB_generate);
    connect(ui->PB_copy_tx, &QPushButton::clicked, this, &startrecordwidget::onClick_PB_copy_tx);
    connect(ui->PB_tx, &QPushButton::clicked, this, &startrecordwidget::onClick_PB_tx);
}

startrecordwidget::~startrecordwidget() = default;

void startrecordwidget::setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx) {
    bindPanel(m_binding, devs, devIdx, uuidIdx, featureIdx, "startrecordwidget DevHandle: 0x");
}

void startrecordwidget::applyNewStringList(QStringList sl) {
    showStatusReplies(sl, CMD_RECORD_START_REPLY, ui->LE_raw_rx, ui->LE_status,
                      StatusDisplay::SuccessOrAlreadyRecording);
}

// The code, the rate in Hz, the duration in seconds (low byte first) and the twelve characters
// that name the recording after this moment. The duration field shows the value sent.
void startrecordwidget::onClick_PB_generate() {
    const auto rate = static_cast<std::uint8_t>(ui->CBX_frameRate->currentText().toInt());
    const std::uint16_t seconds = uint16FieldValue(ui->LE_storeDuration);
    ui->LE_storeDuration->setText(QString::number(seconds));
    const QString name = recordNameAt(QDateTime::currentDateTime());
    ui->LE_filename_tx->setText(name);

    // For 300 seconds, 0x012C, the duration bytes are 2C 01.
    std::vector<std::uint8_t> command = {CMD_RECORD_START, rate, static_cast<std::uint8_t>(seconds & 0xFF),
                                         static_cast<std::uint8_t>(seconds >> 8)};
    // Pads or cuts to exactly twelve bytes, so the command stays 16 bytes long.
    const QByteArray nameBytes = name.toLocal8Bit().leftJustified(kRecordNameLength, '\0', true);
    command.insert(command.end(), nameBytes.begin(), nameBytes.end());
    showCommand(ui->LE_tx, command);
}

void startrecordwidget::onClick_PB_copy_tx() { copyCommand(ui->LE_tx); }

void startrecordwidget::onClick_PB_tx() {
    // Replaces text typed into LE_tx, and any name generated earlier, before sending.
    onClick_PB_generate();
    sendCommand(m_binding, ui->LE_tx);
}
