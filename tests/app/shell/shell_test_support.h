// Helpers of the main window's tests: free ports in "config.json", waiting with event
// processing, answering message boxes, recording restarts and process ends, reading the device
// table.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPushButton;
class QTableWidget;
class QTabWidget;
class TrelvanoBLE;

namespace trelvano::app::test {

struct TestPorts {
    int serverTxPort;
    int serverRxPort;
};

// Writes "config.json" beside the test program with two free ports; testPorts() gives them.
void useFreePorts();
const TestPorts& testPorts();

// Processes events until predicate holds; false when it still does not after a minute.
bool waitFor(const std::function<bool()>& predicate);

template <typename T>
T* child(const QWidget& parent, const char* name) {
    return parent.findChild<T*>(QString::fromLatin1(name));
}

// Answers the modal message boxes as they appear, with the given buttons in order, and keeps
// the title and text of each.
class MessageBoxAnswers {
public:
    explicit MessageBoxAnswers(std::vector<QMessageBox::StandardButton> buttons);
    ~MessageBoxAnswers();
    MessageBoxAnswers(const MessageBoxAnswers&) = delete;
    MessageBoxAnswers& operator=(const MessageBoxAnswers&) = delete;

    QStringList titles;
    QStringList texts;

private:
    struct Watcher;
    std::unique_ptr<Watcher> m_watcher;
};

// Replaces the process's restart and end with recorders for the life of the object: events
// holds "restart" and "exit <code>" in the order they came.
class RecordedProcessEnds {
public:
    RecordedProcessEnds();
    ~RecordedProcessEnds();
    std::vector<std::string> events;
};

// From now on a restart or a process end outside a recorder fails the test (and does not
// happen).
void refuseProcessEnds();

// A main window whose start-up search has listed rows devices.
std::unique_ptr<TrelvanoBLE> startWindow(int rows);

QTableWidget& deviceTable(const TrelvanoBLE& window);
QTabWidget& deviceTabs(const TrelvanoBLE& window);
QPushButton& rowButton(const TrelvanoBLE& window, int row);
QString cellText(const TrelvanoBLE& window, int row, int column);
// Clicks the button of row and lets the deleted buttons of the refresh go.
void clickRowButton(const TrelvanoBLE& window, int row);
QStringList tabTitles(const QTabWidget& tabs);

}  // namespace trelvano::app::test
