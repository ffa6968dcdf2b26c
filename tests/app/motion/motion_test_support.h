// Helpers of the motion-capture page's tests on simulated sensors: the work mode, the page's
// controls, streaming on the simulated clock and the data folder.
#pragma once

#include <trelvano/ble/sim_sensor.h>

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "motion/imu_work_mode.h"
#include "shell/trelvano_ble.h"
#include "shell_test_support.h"

namespace trelvano::app::test {

// Windows started from now on come up in motion-capture mode; leaveMotionCaptureMode undoes it.
void enterMotionCaptureMode();
void leaveMotionCaptureMode();

ImuWorkMode& motionPage(const TrelvanoBLE& window);
// A label of slot k (0 to 2): what is "Sensor", "Status" or "Part".
QLabel& slotLabel(const ImuWorkMode& page, int k, const char* what);
QPushButton& pageButton(const ImuWorkMode& page, const char* name);

// Processes events and moves the simulated clock on by 10 ms at a time, so that streaming
// sensors send their frames, until predicate holds; false after a minute.
bool waitStreaming(const std::function<bool()>& predicate);

// Writes of exactly these bytes to the simulated sensor at "C4:7F:0E:21:5A:0<n>".
int writesTo(int n, const std::vector<std::uint8_t>& bytes);

// The simulated sensor at "C4:7F:0E:21:5A:0<n>".
std::shared_ptr<ble::sim::SensorFirmware> sensorFirmware(int n);

// The folder "ImuData" beside the program, emptied; and its ".raw" files.
QString imuDataFolder();
void emptyImuDataFolder();
QStringList rawFiles();

}  // namespace trelvano::app::test
