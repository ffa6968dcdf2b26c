/*
 * Gives the tests three ways in: page controls found by object name, simulated sensors found by an
 * address built from their number, and recordings found by listing the data folder. Motion-capture
 * mode is a marker file on disk, so it has to be set before a window is started and outlives the
 * window until the file is removed. Among these helpers, waitStreaming is the one that moves the
 * simulated clock.
 */
#include "motion_test_support.h"

#include <gtest/gtest.h>
#include <trelvano/ble/sim.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <chrono>

#include "sdk_test_support.h"
#include "shell/work_mode_marker.h"
#include "support/app_globals.h"

namespace trelvano::app::test {

void enterMotionCaptureMode() {
    QFile marker(workModeMarkerPath());
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
}

void leaveMotionCaptureMode() { QFile::remove(workModeMarkerPath()); }

ImuWorkMode& motionPage(const TrelvanoBLE& window) {
    auto* page = window.findChild<ImuWorkMode*>();
    EXPECT_NE(page, nullptr);
    return *page;
}

QLabel& slotLabel(const ImuWorkMode& page, int k, const char* what) {
    // Slots count from 0 but object names from 1: k = 1 with "Part" looks up "label_IMU2_Part".
    return *child<QLabel>(
        page, QStringLiteral("label_IMU%1_%2").arg(k + 1).arg(QLatin1String(what)).toLatin1().constData());
}

QPushButton& pageButton(const ImuWorkMode& page, const char* name) { return *child<QPushButton>(page, name); }

bool waitStreaming(const std::function<bool()>& predicate) {
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        // The limit is real time, while each pass adds 10 ms of simulated time, so the two clocks
        // may drift apart.
        if (timer.elapsed() > 60000) return false;
        ble::sim::world().advance(std::chrono::milliseconds(10));
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

int writesTo(int n, const std::vector<std::uint8_t>& bytes) {
    const std::string id = sdk::test::deviceId("C4:7F:0E:21:5A:0" + std::to_string(n));
    int count = 0;
    for (const ble::sim::WriteRecord& write : ble::sim::world().writes())
        count += write.deviceId == id && write.data == bytes;
    return count;
}

std::shared_ptr<ble::sim::SensorFirmware> sensorFirmware(int n) {
    return std::dynamic_pointer_cast<ble::sim::SensorFirmware>(
        ble::sim::world().firmware(sdk::test::deviceId("C4:7F:0E:21:5A:0" + std::to_string(n))));
}

QString imuDataFolder() { return g_appDir + QStringLiteral("/ImuData"); }

void emptyImuDataFolder() { QDir(imuDataFolder()).removeRecursively(); }

QStringList rawFiles() {
    QStringList files;
    // The pattern leaves out the data files, whose names continue after ".raw", as in
    // ".raw_0b.dat".
    for (const QString& name :
         QDir(imuDataFolder()).entryList({QStringLiteral("*.raw")}, QDir::Files, QDir::Name))
        files << imuDataFolder() + QLatin1Char('/') + name;
    return files;
}

}  // namespace trelvano::app::test
