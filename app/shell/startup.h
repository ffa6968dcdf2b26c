// Steps of the program's start-up that main runs in order.
#pragma once

#include <QString>

// The application theme compiled into the program.
extern const char* const kApplicationStyleSheet;

// Prints the fixed attitude self-test line "roll:... pitch:... yaw:...".
void printAttitudeSelfTest();

// Fills g_appDir, g_logoPath and g_recordDir from the application directory.
void setApplicationPaths(const QString& appDir);

// Reads a style sheet: its bytes up to the first NUL byte, as Latin-1 text. False when the file
// does not open.
bool readStyleSheet(const QString& path, QString* text);
