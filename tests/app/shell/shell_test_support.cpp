/*
 * Drives a real main window from the tests: widgets are found by object name, clicked, and the
 * event loop is run until a condition holds. The ports have to be written before a window starts,
 * and message box answers set up before the action that opens the box, because a modal box blocks
 * its caller. Restart and process end go through the shared processControl() hooks, which either
 * record or fail the test.
 */
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "sdk_test_support.h"
#include "shell/process_control.h"
#include "shell/trelvano_ble.h"

namespace trelvano::app::test {

namespace {
TestPorts g_testPorts{};
}

void useFreePorts() {
    const uint16_t txPort = sdk::test::freeUdpPort();
    // The draw is repeated until the ports differ, since readClientPorts discards an equal pair
    // and uses 50010 and 50011 instead.
    uint16_t rxPort = sdk::test::freeUdpPort();
    while (rxPort == txPort) rxPort = sdk::test::freeUdpPort();
    sdk::test::writeConfig(sdk::test::configWithPorts(txPort, rxPort));
    g_testPorts = {txPort, rxPort};
}

const TestPorts& testPorts() { return g_testPorts; }

bool waitFor(const std::function<bool()>& predicate) { return QTest::qWaitFor(predicate, 60000); }

struct MessageBoxAnswers::Watcher {
    QTimer timer;
    std::vector<QMessageBox::StandardButton> buttons;
};

MessageBoxAnswers::MessageBoxAnswers(std::vector<QMessageBox::StandardButton> buttons)
    : m_watcher(std::make_unique<Watcher>()) {
    m_watcher->buttons = std::move(buttons);
    m_watcher->timer.setInterval(5);
    // The modal box runs its own event loop, in which this timer keeps firing while the test's
    // code waits for the box to close.
    QObject::connect(&m_watcher->timer, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        titles << box->windowTitle();
        texts << box->text();
        // The text is already appended, so the first box gives 1 - 1 = 0, the first button.
        const size_t answered = static_cast<size_t>(texts.size()) - 1;
        if (answered < m_watcher->buttons.size()) {
            box->button(m_watcher->buttons[answered])->click();
        } else {
            box->reject();  // not expected; the test sees it in texts
        }
    });
    m_watcher->timer.start();
}

// Defined here, where Watcher is complete, as unique_ptr needs for deleting it.
MessageBoxAnswers::~MessageBoxAnswers() = default;

RecordedProcessEnds::RecordedProcessEnds() {
    // Both hooks hold this, so the destructor must replace them before events is gone. It installs
    // the refusing hooks, not an earlier recorder's.
    processControl().startNewInstance = [this] { events.push_back("restart"); };
    processControl().exitProcess = [this](int code) { events.push_back("exit " + std::to_string(code)); };
}

RecordedProcessEnds::~RecordedProcessEnds() { refuseProcessEnds(); }

void refuseProcessEnds() {
    processControl().startNewInstance = [] { ADD_FAILURE() << "restart outside a recorder"; };
    processControl().exitProcess = [](int) { ADD_FAILURE() << "process end outside a recorder"; };
}

std::unique_ptr<TrelvanoBLE> startWindow(int rows) {
    auto window = std::make_unique<TrelvanoBLE>(nullptr);
    window->show();
    QTableWidget& table = deviceTable(*window);
    const bool listed = waitFor([&] { return table.item(rows - 1, 0) != nullptr; });
    EXPECT_TRUE(listed) << "the start-up search listed no " << rows << " devices";
    return window;
}

QTableWidget& deviceTable(const TrelvanoBLE& window) {
    return *child<QTableWidget>(window, "TW_searchedDevices");
}

QTabWidget& deviceTabs(const TrelvanoBLE& window) { return *child<QTabWidget>(window, "TW_connectDevices"); }

QPushButton& rowButton(const TrelvanoBLE& window, int row) {
    return *qobject_cast<QPushButton*>(deviceTable(window).cellWidget(row, 4));
}

QString cellText(const TrelvanoBLE& window, int row, int column) {
    const QTableWidgetItem* item = deviceTable(window).item(row, column);
    return item ? item->text() : QString();
}

void clickRowButton(const TrelvanoBLE& window, int row) {
    rowButton(window, row).click();
    // Objects given to deleteLater() go when their DeferredDelete events are delivered, which is
    // asked for here by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList tabTitles(const QTabWidget& tabs) {
    QStringList titles;
    for (int i = 0; i < tabs.count(); ++i) titles << tabs.tabText(i);
    return titles;
}

}  // namespace trelvano::app::test
