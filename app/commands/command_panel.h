// What every command panel shares, as functions the panels call (they have no common base):
// binding to a device, building the command field, copying and sending it, and taking the
// reply lines meant for the panel.
//
// A panel holds its command as upper-case hex text with a blank after every byte. Sending
// converts that text into a zeroed 256-byte buffer and writes it to characteristic 0 of the
// bound service. A reply line is the panel's when its first byte is the reply code.
#pragma once

#include <TrelvanoBle_SDK.h>

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

class QLineEdit;
class QWidget;

// The device a panel is bound to; only the record's device handle is read, for the printed line.
struct PanelBinding {
    BLEDevices_TypeDef record{};
    int devIdx = -1;
    int uuidIdx = -1;
    int featureIdx = -1;  // the characteristic whose subscription built the panel; writes go to 0
};

// Keeps the indexes, copies devs[devIdx] when devs is not null and prints the handle line:
// linePrefix, the handle as 16 hex digits, "\r\n".
void bindPanel(PanelBinding& binding, const BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx,
               const char* linePrefix);

// Gives every push button of the panel the light button style.
void styleButtons(QWidget* panel);

// Clears the command field, then sets it to the bytes as upper-case hex text.
void showCommand(QLineEdit* field, const std::vector<std::uint8_t>& bytes);
// Lets the field take only whole numbers from 0 to 65535 (milliseconds, seconds): typing that
// would go past 65535 is refused, not taken as unfinished input.
void acceptUint16Only(QLineEdit* field);
// The value of such a field: 0 when it is empty.
std::uint16_t uint16FieldValue(const QLineEdit* field);
// Puts the field's text, as shown, on the clipboard.
void copyCommand(const QLineEdit* field);
// Writes the field's bytes to characteristic 0 of the bound service; the result is not looked at.
void sendCommand(const PanelBinding& binding, const QLineEdit* field);
// The same for command text held elsewhere.
void sendHexText(const PanelBinding& binding, const QString& text);
// Writes text, in the local 8-bit encoding and without a terminating NUL, the same way.
void sendText(const PanelBinding& binding, const QString& text);

// A reply line turned back into bytes: at most 256, the rest zero.
constexpr unsigned kPanelBufferSize = 256;
struct ReplyBytes {
    std::array<std::uint8_t, kPanelBufferSize> bytes{};
    unsigned count = 0;
};
// Whether the line has at least two characters and its first byte reads as code.
bool hasReplyCode(const QString& line, std::uint8_t code);
ReplyBytes replyBytes(const QString& line);

// "0x01  - success": the status as two lower-case hex digits and a blank, then " - success".
QString successStatusText(std::uint8_t status);

// How a panel shows the status byte of its reply.
enum class StatusDisplay {
    Decimal,                    // every status, as an unsigned decimal number
    SuccessOnly,                // "0x01  - success"; other statuses leave the field as it was
    SuccessOrAlreadyRecording,  // as SuccessOnly, and 0xFF as "0xff  - fail, already in record status"
};
// Shows every line of sl that is a reply with code: the line in raw, its status byte in status.
// The last such line stays visible.
void showStatusReplies(const QStringList& sl, std::uint8_t code, QLineEdit* raw, QLineEdit* status,
                       StatusDisplay display);
