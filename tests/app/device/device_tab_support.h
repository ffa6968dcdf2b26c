// Simulated sensors connected through the SDK and their device tabs, for the widget tests.
#pragma once

#include <TrelvanoBle_SDK.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/ble_feature_widget.h"
#include "device/ble_service_widget.h"

namespace trelvano::app::test {

// Processes events until done() holds or a generous time (for loaded machines) has passed.
template <typename Condition>
bool waitFor(Condition done, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Scans (once per world) and connects the named device; its row in the device table.
int connectSensor(const std::string& name);
// The row's index of service 0x000A.
int sensorServiceIndex(int row);
// A device tab for the row, as the main window opens it, shown on the display.
std::unique_ptr<BleServiceWidget> openTab(int row);
// The tab's characteristic panels, in characteristic order.
std::vector<BleFeatureWidget*> featurePanels(BleServiceWidget& tab);
// The panel of characteristic 0x000B.
BleFeatureWidget* notifyPanel(BleServiceWidget& tab);

// Writes bytes to the sensor's command characteristic, as a panel does, and lets the sensor
// take them.
void writeCommand(int row, const std::vector<std::uint8_t>& bytes);

// Moves the simulated clock on by the given time; notifications due on the way are delivered.
void advanceClock(std::chrono::microseconds by);

// Every line that a characteristic panel hands out to its command panels.
class LineRecorder : public QObject {
public:
    explicit LineRecorder(BleFeatureWidget* panel);
    QStringList lines() const { return m_lines; }

private:
    QStringList m_lines;
};

// Returns once every notification the sensor of row sent so far has reached lines: the
// firmware-information reply asked for now comes after them. false when the reply does not come.
bool syncLines(int row, const LineRecorder& lines);

// The hex text line of bytes.
QString lineOf(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> bytesOf(const QString& line);

}  // namespace trelvano::app::test
