// The CSV recording of a data panel. "开始记录数据" arms it; the next decoded frame opens a file
// in the record directory and is its first row; every later frame adds a row; "停止记录数据"
// finishes the file. The header comes from the first row, so a frame whose content flags differ
// from the file's starts a new file. A file that cannot be opened or written ends the recording
// with a message, which for a failed write names the error and the rows the file kept (whole
// rows only), and the panel's record buttons always show whether it runs. While a file is
// open, the CSV library is asked every kHandOverMs to hand the rows it holds to the file, so the
// last rows reach the disk about a second after the data stops. GUI thread only.
#pragma once

#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>

#include "support/sensor_protocol.h"
#include "zqcsv/zqcsv.h"

class QPushButton;
class QWidget;

// Why a file's rows could not all be written, and the rows it holds.
struct CsvWriteFailure {
    int error = 0;       // errno of the write that failed
    long long rows = 0;  // the whole rows the file kept
};

class FrameRecording {
public:
    enum class State { Idle, Armed, Writing, Ended };
    static constexpr int kHandOverMs = 250;

    // startButton and endButton are the panel's record buttons (start enabled, end disabled while
    // nothing is armed or written); nameOfFile gives the name that follows date and time in the
    // name of a new file. Messages are shown over panel.
    FrameRecording(QWidget* panel, QPushButton* startButton, QPushButton* endButton,
                   std::function<QString()> nameOfFile);
    // Finishes the file being written.
    ~FrameRecording();
    FrameRecording(const FrameRecording&) = delete;
    FrameRecording& operator=(const FrameRecording&) = delete;

    void start();
    void end();
    // Called for every decoded frame: opens the file when armed, then writes the frame's row.
    void frameDecoded(const FrameBytes& frame);

    State state() const { return m_state; }

private:
    bool openFile(std::uint16_t content);
    void writeRow(const FrameBytes& frame);
    void handOverRows();
    // Closes the file after a failed write and ends the recording with a message.
    void failWriting();
    // Closes the file; the failure when its rows could not all be written.
    std::optional<CsvWriteFailure> closeFile();
    // Ends the recording after a failure and says so.
    void fail(State next, const QString& message);
    void showButtons();

    QWidget* m_panel;
    QPushButton* m_startButton;
    QPushButton* m_endButton;
    std::function<QString()> m_nameOfFile;
    State m_state = State::Idle;
    ZQCSV_Handle* m_handle = nullptr;  // the open file, or null
    QString m_path;                    // its path
    std::uint16_t m_content = 0;       // the groups of its rows
    QTimer m_handOverTimer;            // runs while a file is open
};

// Opens the record directory in the desktop's file manager, creating it first.
void openRecordDir();
