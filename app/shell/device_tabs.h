// The main window's device tabs: one page per connected device, titled and found by the
// device's name.
#pragma once

#include <QString>

#include <TrelvanoBle_SDK.h>

class QTabWidget;
class QWidget;

class DeviceTabs {
public:
    explicit DeviceTabs(QTabWidget* tabs) : m_tabs(tabs) {}

    // Adds the device tab of record row of devs at the end, titled name; returns the tab.
    QWidget* open(const QString& name, BLEDevices_TypeDef* devs, int row);
    // Deletes the first page of that name; false when there is none.
    bool closeFirst(const QString& name);
    // Whether a page of that name is open.
    bool contains(const QString& name) const;
    // Deletes every device tab whose record in devs, the table the tabs were opened on, shows
    // its device no longer connected.
    void closeDisconnected(const BLEDevices_TypeDef* devs);
    // Makes the last page of that name current; false when there is none.
    bool selectLast(const QString& name);

    // The device name a page shows, empty for a page that is not a device tab.
    static QString nameOf(const QWidget* page);

private:
    // The index of the first page of that name, -1 when there is none.
    int indexOfFirst(const QString& name) const;

    QTabWidget* m_tabs;
};
