// Style sheets that the windows apply control by control, on top of the application theme.
#pragma once

#include <QString>

extern const QString g_styleButtonBlue;
extern const QString g_styleButtonNavy;
extern const QString g_styleLabel;             // the controller-version label
extern const QString g_styleButtonLight;       // push buttons of the windows and panels
extern const QString g_styleTabBar;            // tab widgets with 75 px tabs
extern const QString g_styleTabBarWide;        // the device tabs, 150 px wide
extern const QString g_styleTable;             // the device table
extern const QString g_styleButtonLightSmall;  // the device table's row buttons, 12 px text
