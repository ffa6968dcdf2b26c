// Process-wide values of the GUI program that exist before main runs.
#pragma once

#include <QString>
#include <string>

// Extension of the CSV recordings.
extern const std::string g_csvExtension;
// Name of the single-instance lock, a GUID in braces (38 characters).
extern const std::wstring g_singleInstanceMutexName;

// Empty until start-up fills them, before the first window exists.
extern QString g_appDir;     // the executable's directory, forward slashes, no trailing slash
extern QString g_logoPath;   // g_appDir + "/Resources/Images/TrelvanoLogo.png"
extern QString g_recordDir;  // g_appDir + "/ExportAnimation/"
