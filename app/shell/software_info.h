// The texts that name the software, shown by the main window's title and the About dialog.
#pragma once

#include <QString>
#include <string>

std::string getSoftwareVersion();  // "1.1.9"
std::string getSoftwareTitle();    // "Trelvano BLE 1.1.9"
QString getReleaseDate();          // "2026/11/9"
