/*
 * Writes decoded frames to CSV files through a small state machine driven by the two record
 * buttons and by the frames themselves. start() only arms it; the next frame opens a file, and
 * later frames add rows until end(), a failure or destruction closes it. Between calls, m_handle
 * is non-null exactly while the state is Writing, and the hand-over timer runs over the same span.
 * A file is closed only through closeFile(), which also reports whether its rows could be written.
 */
#include "frames/frame_recording.h"

#include <QDateTime>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>

#include "frames/frame_csv_row.h"
#include "frames/record_file_name.h"
#include "support/app_globals.h"
#include "support/ensure_dir.h"
#include "support/open_folder.h"
#include "support/write_failure_text.h"

namespace {

QString openFailedText(const QString& path) {
    return QStringLiteral("无法创建数据文件：\n") + QDir::toNativeSeparators(path);
}

// The file holds whole rows only, as many as the message says: the library cut it back to its
// last whole row when the write failed.
QString writeFailedText(const QString& path, const CsvWriteFailure& failure) {
    return writeFailureText(QStringLiteral("数据文件写入失败，记录已停止："), path, failure.error,
                            failure.rows);
}

// Shown without waiting: frames keep arriving while the operator reads it. The path holds a
// name from the sensor, so it is never taken for markup.
void showMessage(QWidget* parent, const QString& text) {
    // open() returns at once, so the box has to live on the heap. It is deleted when closed, or by
    // its parent if the panel goes first.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("提示"), text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void ensureRecordDir() { ensureDir(g_recordDir, QString()); }

}  // namespace

FrameRecording::FrameRecording(QWidget* panel, QPushButton* startButton, QPushButton* endButton,
                               std::function<QString()> nameOfFile)
    : m_panel(panel),
      m_startButton(startButton),
      m_endButton(endButton),
      m_nameOfFile(std::move(nameOfFile)) {
    m_handOverTimer.setInterval(kHandOverMs);
    // handOverRows() uses m_handle unchecked. That holds because openFile() starts the timer after
    // setting the handle and closeFile() stops it before dropping the handle.
    m_handOverTimer.callOnTimeout([this] { handOverRows(); });
    showButtons();
}

FrameRecording::~FrameRecording() {
    if (m_handle != nullptr) {
        closeFile();
    }
}

void FrameRecording::start() {
    // A second start must not turn Writing back into Armed, or the next frame would open another
    // file and overwrite the handle still in use.
    if (m_state == State::Armed || m_state == State::Writing) {
        return;
    }
    m_state = State::Armed;
    showButtons();
}

void FrameRecording::end() {
    m_state = State::Ended;
    showButtons();
    if (m_handle != nullptr) {
        // closeFile() clears m_path, so the message needs a copy taken beforehand.
        const QString path = m_path;
        if (const std::optional<CsvWriteFailure> failure = closeFile()) {
            showMessage(m_panel, writeFailedText(path, *failure));
        }
    }
}

void FrameRecording::frameDecoded(const FrameBytes& frame) {
    // Bits outside CONTENT_ALL are dropped, so a change in them alone does not split the file.
    const std::uint16_t content = frame.contentFlags() & CONTENT_ALL;
    if (m_state == State::Writing) {
        // If the content goes from 0x0003 to 0x0007, the current file is closed, a new one is
        // opened and this frame becomes its first row.
        if (content != m_content) {
            const QString path = m_path;
            if (const std::optional<CsvWriteFailure> failure = closeFile()) {
                fail(State::Ended, writeFailedText(path, *failure));
                return;
            }
            if (!openFile(content)) {
                return;
            }
        }
        writeRow(frame);
    } else if (m_state == State::Armed && openFile(content)) {
        writeRow(frame);
    }
}

bool FrameRecording::openFile(std::uint16_t content) {
    ensureRecordDir();
    const QString path = recordFilePath(g_recordDir, QDateTime::currentDateTime(), m_nameOfFile());
    const QByteArray bytes = path.toUtf8();
    ZQCSV_Handle* handle = nullptr;
    if (ZQCSV_Init(bytes.constData(), bytes.size(), &handle) != 0) {
        // Idle instead of Armed: later frames do not retry the open and raise a message each, and
        // the start button is enabled again.
        fail(State::Idle, openFailedText(path));
        return false;
    }
    m_handle = handle;
    m_path = path;
    m_content = content;
    m_state = State::Writing;
    m_handOverTimer.start();
    return true;
}

void FrameRecording::writeRow(const FrameBytes& frame) {
    ZQCSV_StartNewLine(m_handle);
    addFrameItems(m_handle, frame, QDateTime::currentDateTime());
    if (ZQCSV_EndLine(m_handle) != 0) failWriting();
}

// Starting a row is where the library hands over the rows it holds once their time has come.
void FrameRecording::handOverRows() {
    if (ZQCSV_StartNewLine(m_handle) != 0) failWriting();
}

// The file is closed before the message is built, because the error and the row count come from
// closeFile().
void FrameRecording::failWriting() {
    const QString path = m_path;
    const std::optional<CsvWriteFailure> failure = closeFile();
    fail(State::Ended, writeFailedText(path, failure.value_or(CsvWriteFailure{})));
}

std::optional<CsvWriteFailure> FrameRecording::closeFile() {
    m_handOverTimer.stop();
    const bool written = ZQCSV_DeInit(m_handle) == 0;
    // The library has let go of the file whatever it answered; its status stays readable.
    CsvWriteFailure failure;
    ZQCSV_GetFileStatus(m_handle, &failure.rows, &failure.error);
    m_handle = nullptr;
    m_path.clear();
    if (written) return std::nullopt;
    return failure;
}

void FrameRecording::fail(State next, const QString& message) {
    m_state = next;
    showButtons();
    showMessage(m_panel, message);
}

void FrameRecording::showButtons() {
    const bool running = m_state == State::Armed || m_state == State::Writing;
    m_startButton->setEnabled(!running);
    m_endButton->setEnabled(running);
}

void openRecordDir() {
    ensureRecordDir();
    openFolder(g_recordDir);
}
