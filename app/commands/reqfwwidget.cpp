/*
 * Asks the sensor for its firmware information and spreads the reply over the form. Sending works
 * from the binding that setBleDevice fills, so the host calls that first. Replies come separately,
 * through applyNewStringList, which is given mixed notification lines and picks out its own by
 * reply code.
 */
#include "commands/reqfwwidget.h"

#include "support/sensor_protocol.h"
#include "ui_reqfwwidget.h"

namespace {

constexpr unsigned kFirmwareInfoLength = 16;

// Pads to eight lowercase hex digits, so 418 becomes 0x000001a2.
QString hex32(std::uint32_t value) { return QStringLiteral("0x%1").arg(value, 8, 16, QLatin1Char('0')); }

}  // namespace

reqfwwidget::reqfwwidget() : ui(std::make_unique<Ui::reqfwwidget>()) {
    ui->setupUi(this);
    styleButtons(this);
    connect(ui->PB_copy_tx, &QPushButton::clicked, this, &reqfwwidget::onClick_PB_copy_tx);
    connect(ui->PB_tx, &QPushButton::clicked, this, &reqfwwidget::onClick_PB_tx);
}

reqfwwidget::~reqfwwidget() = default;

void reqfwwidget::setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx) {
    bindPanel(m_binding, devs, devIdx, uuidIdx, featureIdx, "reqfwwidget DevHandle:");
}

void reqfwwidget::onClick_PB_copy_tx() { copyCommand(ui->TE_tx); }

void reqfwwidget::onClick_PB_tx() { sendCommand(m_binding, ui->TE_tx); }

void reqfwwidget::applyNewStringList(QStringList sl) {
    for (const QString& line : sl) {
        if (!hasReplyCode(line, CMD_FW_INFO_REPLY)) {
            continue;
        }
        // The raw line is shown before the length check, so a reply of the wrong size is still
        // visible while the decoded fields keep their earlier text.
        ui->LE_raw_rx->setText(line);
        const ReplyBytes reply = replyBytes(line);
        // The highest offset read below is 15, so exactly 16 bytes are required before decoding.
        if (reply.bytes[0] != CMD_FW_INFO_REPLY || reply.count != kFirmwareInfoLength) {
            continue;
        }
        const FrameBytes info(reply.bytes.data(), reply.count);
        ui->LE_fwversion->setText(hex32(info.u32(1)));
        ui->LE_sn->setText(hex32(info.u32(5)));
        ui->LE_flash->setText(QString::number(info.u8(9)) + QStringLiteral(" MB"));
        ui->LE_blever->setText(hex32(info.u32(10)));
        const std::uint8_t fusion = info.u8(14);
        if (fusion == 1) {
            ui->LE_alg->setText(QStringLiteral("1 - 6-Axis Mode"));
        } else if (fusion == 2) {
            ui->LE_alg->setText(QStringLiteral("2 - 9-Axis Mode"));
        }
        ui->LE_battery->setText(QString::number(info.u8(15)) + QStringLiteral("%"));
    }
}
