#pragma once

#include <QString>

// Makes sure a directory exists, creating its missing parents too. When that fails and message
// is not empty, message is shown in a modal information box; an empty message fails silently.
void ensureDir(const QString& path, const QString& message);
