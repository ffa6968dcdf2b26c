#pragma once

#include <QString>

// Opens the folder in the desktop's file manager, without waiting for it.
void openFolder(const QString& path);
