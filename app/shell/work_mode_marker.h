// The work-mode marker: a file whose presence selects the motion-capture mode at start-up. Its
// path is the application directory's path with "NOLT_WorkMode__IMU" appended directly, so it
// lies beside the program's directory, not inside it.
#pragma once

#include <QString>

enum WorkMode : int { kBluetoothMode = 0, kMotionCaptureMode = 1 };

QString workModeMarkerPath();

// Present (as a file or a directory): the motion-capture mode.
WorkMode workModeAtStartUp();

// Writes the marker's 34 bytes, or removes it (a missing marker counts as removed). Both give
// an empty text on success, else why they failed.
QString writeWorkModeMarker();
QString removeWorkModeMarker();
