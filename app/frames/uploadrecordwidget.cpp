/*
 * Sorts the lines a sensor delivers by their reply code: record frames go to the decoder, upload
 * replies to the panel's fields. A reply with success status also sets m_recordName, which the
 * recording asks for through a callback. Raw lines reach their text view through RawLineView, so
 * the clear and copy buttons go through it too. The constructor builds these helpers on the
 * widgets that setupUi creates, so setupUi has to come first.
 */
#include "frames/uploadrecordwidget.h"

#include <QApplication>
#include <QClipboard>

#include "support/column_when_narrow.h"
#include "support/hex_text.h"
#include "support/sensor_protocol.h"
#include "ui_uploadrecordwidget.h"
#include "views/sensor3dwidget.h"

namespace {

// Limits both the raw lines and the lost-frame list, so neither grows without end during a long
// upload.
constexpr int kKeptBlocks = 500;

// The upload reply: status, 12-byte recording name, rate, first and last frame number, count.
constexpr std::size_t kReplyStatus = 1;
// Offsets count from the reply code at byte 0. The name takes bytes 2 to 13, the rate byte 14, and
// the three 32-bit numbers start at 15, 19 and 23, so the last one ends at byte 26.
constexpr std::size_t kReplyName = 2;
constexpr std::size_t kReplyNameLength = 12;
constexpr std::size_t kReplyRate = 14;
constexpr std::size_t kReplyFirstFrame = 15;
constexpr std::size_t kReplyLastFrame = 19;
constexpr std::size_t kReplyFrameCount = 23;

}  // namespace

uploadrecordwidget::uploadrecordwidget() : ui(std::make_unique<Ui::uploadrecordwidgetClass>()) {
    ui->setupUi(this);
    new ColumnWhenNarrow(ui->horizontalLayout_frames, ui->scrollArea_2);
    m_rawLines = std::make_unique<RawLineView>(ui->TE_rx_R, kKeptBlocks);
    ui->TE_lostFrame->setMaximumBlockCount(kKeptBlocks);
    styleButtons(this);
    // The name is read when the callback runs, not here, so a reply that arrives later still
    // counts.
    m_recording = std::make_unique<FrameRecording>(this, ui->PB_startRecord, ui->PB_endRecord,
                                                   [this] { return m_recordName; });
    // Takes a reference to the recording, which therefore has to exist first. The header declares
    // m_recording before m_decoder, so the decoder is also destroyed first.
    m_decoder =
        std::make_unique<FrameDecoder>(this, FrameDecoder::Options{CMD_RECORD_DATA, false, {}}, *m_recording);

    connect(ui->PB_copy_tx, &QPushButton::clicked, this, &uploadrecordwidget::onClick_PB_copy_tx);
    connect(ui->PB_cleartx, &QPushButton::clicked, this, &uploadrecordwidget::onClick_PB_cleartx);
    connect(ui->PB_tx, &QPushButton::clicked, this, &uploadrecordwidget::onClick_PB_tx);
    connect(ui->PB_clearRawData, &QPushButton::clicked, this, &uploadrecordwidget::onClick_PB_clearRawData);
    connect(ui->PB_copy_rx, &QPushButton::clicked, this, &uploadrecordwidget::onClick_PB_copy_rx);
    connect(ui->PB_startRecord, &QPushButton::clicked, this, &uploadrecordwidget::onClick_PB_startRecord);
    connect(ui->PB_endRecord, &QPushButton::clicked, this, &uploadrecordwidget::onClick_PB_endRecord);
    connect(ui->PB_openRecordDir, &QPushButton::clicked, this, &uploadrecordwidget::onClick_PB_openRecordDir);

    // Without a parent, the unique_ptr is its only owner.
    m_widget3d = std::make_unique<sensor3dwidget>(nullptr);
    m_widget3d->setObjectName(QStringLiteral("widget3d"));
    m_widget3d->setMinimumSize(430, 300);
}

// Defined here because the unique_ptr members need the complete types of the form and the 3D view
// to delete them.
uploadrecordwidget::~uploadrecordwidget() = default;

void uploadrecordwidget::setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx) {
    bindPanel(m_binding, devs, devIdx, uuidIdx, featureIdx, "uploadrecordwidget DevHandle: 0x");
}

// Collects the accepted lines of one delivery and appends them once. Lines with any other reply
// code are dropped.
void uploadrecordwidget::applyNewStringList(QStringList sl) {
    QStringList raw;
    for (const QString& line : sl) {
        if (hasReplyCode(line, CMD_RECORD_DATA)) {
            // A frame line for which the decoder returns 0 or less does not reach the raw view.
            if (m_decoder->decodeLine(line) > 0) {
                raw << line;
            }
        } else if (hasReplyCode(line, CMD_UPLOAD_REPLY)) {
            showUploadReply(line);
        }
    }
    m_rawLines->append(raw);
}

void uploadrecordwidget::showUploadReply(const QString& line) {
    ui->LE_raw_rx_L->setText(line);
    const ReplyBytes reply = replyBytes(line);
    const std::uint8_t status = reply.bytes[kReplyStatus];
    // The raw line is already shown. The name, rate and frame fields and m_recordName keep what an
    // earlier reply gave them.
    if (status != kReplyStatusSuccess) {
        ui->LE_status->setText(QStringLiteral(" - No file"));
        return;
    }
    const FrameBytes bytes(reply.bytes.data(), reply.bytes.size());
    const std::uint8_t* name = reply.bytes.data() + kReplyName;
    ui->LE_status->setText(successStatusText(status));
    ui->LE_filename_rx->setText(hexText(name, kReplyNameLength, HexCase::Upper));
    // The length is passed because the rate follows the name directly, with no terminator between
    // them.
    m_recordName = QString::fromLocal8Bit(reinterpret_cast<const char*>(name), kReplyNameLength);
    ui->LE_filenameStr_rx->setText(m_recordName);
    ui->LE_frameRate_rx->setText(QString::number(bytes.u8(kReplyRate)));
    ui->LE_startFN_rx->setText(QString::number(bytes.u32(kReplyFirstFrame)));
    ui->LE_endFN_rx->setText(QString::number(bytes.u32(kReplyLastFrame)));
    ui->LE_frameCount_rx->setText(QString::number(bytes.u32(kReplyFrameCount)));
}

void uploadrecordwidget::onClick_PB_copy_tx() { copyCommand(ui->LE_tx); }

// The recording's name stays for the file name of a later recording.
void uploadrecordwidget::onClick_PB_cleartx() {
    // LE_tx is not in the list, so the typed command stays and can be sent again.
    for (QLineEdit* field : {ui->LE_status, ui->LE_raw_rx_L, ui->LE_filename_rx, ui->LE_filenameStr_rx,
                             ui->LE_frameRate_rx, ui->LE_startFN_rx, ui->LE_endFN_rx, ui->LE_frameCount_rx}) {
        field->clear();
    }
}

// Sent as typed.
void uploadrecordwidget::onClick_PB_tx() { sendCommand(m_binding, ui->LE_tx); }

void uploadrecordwidget::onClick_PB_clearRawData() { m_rawLines->clear(); }

// The text view can lag behind by up to kFlushMs, so the text is taken from RawLineView, which
// includes the waiting lines.
void uploadrecordwidget::onClick_PB_copy_rx() { QApplication::clipboard()->setText(m_rawLines->text()); }

void uploadrecordwidget::onClick_PB_startRecord() { m_recording->start(); }

void uploadrecordwidget::onClick_PB_endRecord() { m_recording->end(); }

void uploadrecordwidget::onClick_PB_openRecordDir() { openRecordDir(); }
