/*
 * Runs the real-time data panel: it builds and sends stream requests, and sorts incoming
 * notification lines by their reply code. Data lines go to the decoder, which updates the fields
 * and feeds the recording, and are also echoed as hex or text in the raw view. Reply lines are
 * shown as received. The frame count gathered while decoding is displayed and reset by a timer
 * once a second. The remaining slots are thin links from buttons to these parts.
 */
#include "frames/parsertframe.h"

#include <QApplication>
#include <QClipboard>
#include <cstdio>

#include "frames/frame_lines.h"
#include "motion/data_analysis.h"
#include "support/column_when_narrow.h"
#include "support/global_context.h"
#include "support/hex_text.h"
#include "support/sensor_protocol.h"
#include "ui_parsertframe.h"
#include "views/sensor3dwidget.h"

namespace {

// At one second, the number of frames counted per interval is already the rate in frames per
// second.
constexpr int kRateDisplayMs = 1000;
// Bounds both the raw view and the lost-frame list, so a long stream cannot grow them without
// limit.
constexpr int kKeptBlocks = 500;

// Printable ASCII as it is, every other byte as '.'.
QString bytesAsText(const NotificationBytes& line) {
    QString text;
    text.reserve(static_cast<int>(line.count));
    for (unsigned i = 0; i < line.count; ++i) {
        const std::uint8_t byte = line.bytes[i];
        // The bytes 2F 41 00 become "/A."; 0x7F is a control character and also becomes a dot, so
        // the text has exactly one character per byte.
        text += byte >= 0x20 && byte < 0x7F ? QLatin1Char(static_cast<char>(byte)) : QLatin1Char('.');
    }
    return text;
}

// The exercise counter registered by the main window takes every decoded frame's sample; it reads
// it on this thread.
void handOverSample(const FrameBytes& frame) {
    // The pointer is null while no counter is registered; the sample is then skipped. Each frame
    // overwrites the sample of the one before.
    if (dataAnalysis* counter = GlobalContext::getInstance()->analysis) {
        counter->sample = analysisSampleFromFrame(frame);
    }
}

}  // namespace

parsertframe::parsertframe() : ui(std::make_unique<Ui::parsertframe>()), m_rateTimer(new QTimer(this)) {
    // Has to come first: everything below takes its controls from ui, and the decoder looks them
    // up by object name in this widget.
    ui->setupUi(this);
    new ColumnWhenNarrow(ui->horizontalLayout_frames, ui->scrollArea);
    styleButtons(this);
    m_rawLines = std::make_unique<RawLineView>(ui->TE_rx, kKeptBlocks);
    ui->TE_lostFrame->setMaximumBlockCount(kKeptBlocks);
    // Taken from the form, so the echo matches the selected radio button before either one is
    // toggled.
    m_echo = ui->RB_showString->isChecked() ? Echo::Text : Echo::Hex;

    // The lambda reads the name each time a file is opened, so a name set after construction still
    // reaches the file name.
    m_recording = std::make_unique<FrameRecording>(this, ui->PB_startRecord, ui->PB_endRecord,
                                                   [this] { return m_deviceName; });
    // The decoder keeps a reference to the recording, so the recording is created first. Their
    // declaration order in the class also destroys the decoder before it.
    m_decoder = std::make_unique<FrameDecoder>(this, FrameDecoder::Options{CMD_RT_DATA, true, handOverSample},
                                               *m_recording);

    m_rateTimer->setObjectName(QStringLiteral("frameRateTimer"));
    connect(m_rateTimer, &QTimer::timeout, this, &parsertframe::onTimerCheckStandardStatus);
    connect(ui->PB_generate, &QPushButton::clicked, this, &parsertframe::onClick_PB_generate);
    connect(ui->PB_tx, &QPushButton::clicked, this, &parsertframe::onClick_PB_tx);
    connect(ui->PB_copy_tx, &QPushButton::clicked, this, &parsertframe::onClick_PB_copy_tx);
    connect(ui->PB_clear2E, &QPushButton::clicked, this, &parsertframe::onClick_PB_clear2E);
    connect(ui->PB_copy_rx, &QPushButton::clicked, this, &parsertframe::onClick_PB_copy);
    connect(ui->PB_clearRawData, &QPushButton::clicked, this, &parsertframe::onClick_PB_clearRawData);
    connect(ui->CBX_rxDataEn, &QCheckBox::stateChanged, this, &parsertframe::onCBX_rxDataEnStateChanged);
    connect(ui->RB_showHex, &QRadioButton::toggled, this, &parsertframe::onRB_showHex_toggled);
    connect(ui->RB_showString, &QRadioButton::toggled, this, &parsertframe::onRB_showString_toggled);
    connect(ui->PB_copyLostFrame, &QPushButton::clicked, this, &parsertframe::onClick_PB_copyLostFrame);
    connect(ui->PB_clearLostFrame, &QPushButton::clicked, this, &parsertframe::onClick_PB_clearLostFrame);
    connect(ui->PB_startRecord, &QPushButton::clicked, this, &parsertframe::onClick_PB_startRecord);
    connect(ui->PB_endRecord, &QPushButton::clicked, this, &parsertframe::onClick_PB_endRecord);
    connect(ui->PB_openRecordDir, &QPushButton::clicked, this, &parsertframe::onClick_PB_openRecordDir);
    m_rateTimer->start(kRateDisplayMs);

    // It has no parent, so the unique_ptr is its only owner.
    m_sensor3dwidget = std::make_unique<sensor3dwidget>(nullptr);
    m_sensor3dwidget->setObjectName(QStringLiteral("m_sensor3dwidget"));
    m_sensor3dwidget->setMinimumSize(430, 300);
}

// The members are destroyed after this body, and the recording then finishes a file still being
// written.
parsertframe::~parsertframe() { std::printf("%s\r\n", "parsertframe::~parsertframe"); }

void parsertframe::setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx) {
    bindPanel(m_binding, devs, devIdx, uuidIdx, featureIdx, "parsertframe DevHandle: 0x");
}

// The frames decoded in the last second, at whatever rate they come.
void parsertframe::onTimerCheckStandardStatus() {
    ui->LBL_realFps->display(QString::number(m_frameCount));
    // Starting again from zero makes the next display cover only its own interval.
    m_frameCount = 0;
}

void parsertframe::applyNewStringList(QStringList sl) {
    // While reception is off, whole lines are dropped, replies included: nothing is decoded,
    // counted, echoed or recorded, and nothing is kept for later.
    if (!m_rxEnabled) {
        return;
    }
    QStringList echoes;
    for (const QString& line : sl) {
        if (hasReplyCode(line, CMD_RT_DATA)) {
            // A line can hold several frames. One with three adds 3 to the count but gives a
            // single echo.
            m_frameCount += static_cast<std::uint32_t>(m_decoder->decodeLine(line));
            echoes << echoOf(line);
        } else if (hasReplyCode(line, CMD_RT_REPLY)) {
            ui->LE_rx2E->setText(line);
        }
    }
    // The echoes go over as one batch; the view holds them back briefly and draws them together.
    m_rawLines->append(echoes);
}

QString parsertframe::echoOf(const QString& line) const {
    return m_echo == Echo::Hex ? line : bytesAsText(notificationBytes(line));
}

void parsertframe::onClick_PB_generate() {
    std::uint16_t content = 0;
    // The index in this array is cast to FrameGroup, so the boxes must stay in the bit order of
    // the groups. Swapping two would request the wrong content.
    const QCheckBox* boxes[kFrameGroupCount] = {
        ui->CBX_quat_tx,   ui->CBX_euler_tx,    ui->CBX_accel_tx,    ui->CBX_gyro_tx,   ui->CBX_mag_tx,
        ui->CBX_laccel_tx, ui->CBX_accelraw_tx, ui->CBX_gyroraw_tx,  ui->CBX_magraw_tx, ui->CBX_baro_tx,
        ui->CBX_temp_tx,   ui->CBX_battery_tx,  ui->CBX_magstatus_tx};
    for (int bit = 0; bit < kFrameGroupCount; ++bit) {
        if (boxes[bit]->isChecked()) {
            content |= frameGroupMask(static_cast<FrameGroup>(bit));
        }
    }
    // Only the low byte is sent: 300 would become 44, and text that is not a number gives 0.
    const auto rate = static_cast<std::uint8_t>(ui->CBX_frameRate->currentText().toInt() & 0xFF);
    const auto request = makeRtRequest(rate, content);
    ui->TE_tx->clear();
    ui->TE_tx->setPlainText(hexText(request.data(), request.size(), HexCase::Upper));
}

void parsertframe::onClick_PB_tx() {
    // The request is rebuilt from the controls before each send, so text typed into TE_tx by hand
    // is replaced and not sent.
    onClick_PB_generate();
    sendHexText(m_binding, ui->TE_tx->toPlainText());
}

void parsertframe::onClick_PB_copy_tx() { QApplication::clipboard()->setText(ui->TE_tx->toPlainText()); }

void parsertframe::onClick_PB_clear2E() { ui->LE_rx2E->clear(); }

// text() first flushes the lines still waiting to be drawn, so the copy includes them.
void parsertframe::onClick_PB_copy() { QApplication::clipboard()->setText(m_rawLines->text()); }

// Also discards lines waiting to be drawn, which would otherwise reappear after the clearing.
void parsertframe::onClick_PB_clearRawData() { m_rawLines->clear(); }

void parsertframe::onCBX_rxDataEnStateChanged(int state) { m_rxEnabled = state == Qt::Checked; }

void parsertframe::onRB_showHex_toggled(bool) {
    // Switching between the two buttons toggles both, and only the one now checked sets the mode.
    // Lines already shown keep their form; the change applies to lines that arrive later.
    if (ui->RB_showHex->isChecked()) {
        m_echo = Echo::Hex;
    }
}

void parsertframe::onRB_showString_toggled(bool) {
    if (ui->RB_showString->isChecked()) {
        m_echo = Echo::Text;
    }
}

void parsertframe::onClick_PB_copyLostFrame() {
    QApplication::clipboard()->setText(ui->TE_lostFrame->toPlainText());
}

// The expected frame number stays.
void parsertframe::onClick_PB_clearLostFrame() { ui->TE_lostFrame->clear(); }

// This only arms the recording. The file appears with the next decoded frame, so nothing is
// written while reception is off.
void parsertframe::onClick_PB_startRecord() { m_recording->start(); }

void parsertframe::onClick_PB_endRecord() { m_recording->end(); }

void parsertframe::onClick_PB_openRecordDir() { openRecordDir(); }
