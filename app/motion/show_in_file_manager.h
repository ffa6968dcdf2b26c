// Shows a file to the operator in the desktop's file manager.
#pragma once

#include <QString>

// Asks the file manager on the session bus (org.freedesktop.FileManager1.ShowItems) to show the
// file selected; without a session bus or when the call fails, opens the file's folder instead.
// Returns at once; the answer is handled by the event loop.
void showInFileManager(const QString& filePath);
