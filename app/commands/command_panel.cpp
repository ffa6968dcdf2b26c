/*
 * Turns command bytes into hex text in a line edit, turns that text back into bytes for a
 * Bluetooth LE write, and sorts incoming reply lines by their first byte. The state lives in the
 * caller's PanelBinding: bindPanel fills it and the send functions read its indexes, so binding
 * has to come before sending. sendCommand takes whatever text the field holds at that moment, not
 * the bytes last given to showCommand. In the other direction showStatusReplies filters the lines
 * and writes the matches into two fields.
 */
#include "commands/command_panel.h"

#include <trelvano/pointer_text.h>

#include <QApplication>
#include <QClipboard>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

#include "support/hex_text.h"
#include "support/sensor_protocol.h"
#include "views/style_strings.h"

void bindPanel(PanelBinding& binding, const BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx,
               const char* linePrefix) {
    binding.devIdx = devIdx;
    binding.uuidIdx = uuidIdx;
    binding.featureIdx = featureIdx;
    // With a null devs the indexes are still taken over, but record keeps its earlier content, and
    // that handle is the one printed.
    if (devs != nullptr) {
        binding.record = devs[devIdx];
    }
    std::printf("%s%s\r\n", linePrefix, trelvano::pointerText(binding.record.devHandle).c_str());
}

void styleButtons(QWidget* panel) {
    for (QPushButton* button : panel->findChildren<QPushButton*>()) {
        button->setStyleSheet(g_styleButtonLight);
    }
}

void showCommand(QLineEdit* field, const std::vector<std::uint8_t>& bytes) {
    field->clear();
    field->setText(hexText(bytes.data(), bytes.size(), HexCase::Upper));
}

namespace {

// QIntValidator lets "70000" through as unfinished input, since 65535 has as many digits.
class Uint16Validator : public QIntValidator {
public:
    explicit Uint16Validator(QObject* parent) : QIntValidator(0, 0xFFFF, parent) {}

    State validate(QString& input, int& pos) const override {
        const State state = QIntValidator::validate(input, pos);
        bool number = false;
        // The comparison stands before the test of number because toUInt sets number while it
        // runs. For "70000" it yields 70000, above 65535, so the keystroke is refused; an empty
        // field fails to convert and stays Intermediate.
        if (state == Intermediate && input.toUInt(&number, 10) > 0xFFFF && number) {
            return Invalid;
        }
        return state;
    }
};

}  // namespace

// setValidator does not take ownership, so the field is also passed as the parent and deletes the
// validator with itself.
void acceptUint16Only(QLineEdit* field) { field->setValidator(new Uint16Validator(field)); }

std::uint16_t uint16FieldValue(const QLineEdit* field) {
    bool ok = false;
    const unsigned value = field->text().toUInt(&ok, 10);
    // A value above 65535 becomes 0 instead of losing its high bits, which would turn 70000 into
    // 4464.
    return ok && value <= 0xFFFF ? static_cast<std::uint16_t>(value) : 0;
}

void copyCommand(const QLineEdit* field) {
    QApplication::clipboard()->setText(field->text(), QClipboard::Clipboard);
}

void sendCommand(const PanelBinding& binding, const QLineEdit* field) { sendHexText(binding, field->text()); }

void sendHexText(const PanelBinding& binding, const QString& text) {
    std::uint8_t bytes[kPanelBufferSize] = {};
    unsigned count = 0;
    hexStringToBytes(text, bytes, kPanelBufferSize, &count);
    QRX_SDK_getBleWriteResult(binding.devIdx, binding.uuidIdx, 0, bytes, static_cast<int>(count));
}

void sendText(const PanelBinding& binding, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    QRX_SDK_getBleWriteResult(binding.devIdx, binding.uuidIdx, 0,
                              reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size());
}

bool hasReplyCode(const QString& line, std::uint8_t code) {
    // The length test comes first, so hexLineCode is not called for a line too short to hold one
    // byte.
    return line.size() >= 2 && (hexLineCode(line) & 0xFF) == code;
}

ReplyBytes replyBytes(const QString& line) {
    ReplyBytes reply;
    hexStringToBytes(line, reply.bytes.data(), kPanelBufferSize, &reply.count);
    return reply;
}

namespace {

QString successText(std::uint8_t status, const char* outcome) {
    // Width 2, base 16 and the fill character turn 1 into "01" and 255 into "ff".
    return QStringLiteral("0x%1 ").arg(status, 2, 16, QLatin1Char('0')) + QLatin1String(outcome);
}

}  // namespace

QString successStatusText(std::uint8_t status) { return successText(status, " - success"); }

void showStatusReplies(const QStringList& sl, std::uint8_t code, QLineEdit* raw, QLineEdit* status,
                       StatusDisplay display) {
    for (const QString& line : sl) {
        if (!hasReplyCode(line, code)) {
            continue;
        }
        const ReplyBytes reply = replyBytes(line);
        // The first check reads the code from the text, this one from the converted bytes; a line
        // has to pass both before a field changes.
        if (reply.bytes[0] != code) {
            continue;
        }
        raw->setText(line);
        const std::uint8_t value = reply.bytes[1];
        if (display == StatusDisplay::Decimal) {
            status->setText(QString::number(value));
        } else if (value == kReplyStatusSuccess) {
            status->setText(successStatusText(value));
        } else if (display == StatusDisplay::SuccessOrAlreadyRecording &&
                   value == kReplyStatusAlreadyRecording) {
            status->setText(successText(value, " - fail, already in record status"));
        }
    }
}
