/*
 * Gives the process-wide constants and paths their single definition.
 */
#include "support/app_globals.h"

const std::string g_csvExtension = "csv";
const std::wstring g_singleInstanceMutexName = L"{74E2F980-9D22-B1C7-D3A7-829964184BB9}";

QString g_appDir;
QString g_logoPath;
QString g_recordDir;
