#include "shell/device_tabs.h"

#include <QTabWidget>

#include "device/ble_service_widget.h"
#include "views/style_strings.h"

namespace {

// A name comes from the device; in a tab title '&' would mark a shortcut.
QString tabTitle(const QString& name) {
    QString title = name;
    // "A&B" becomes "A&&B", which the tab shows as "A&B".
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

QWidget* DeviceTabs::open(const QString& name, BLEDevices_TypeDef* devs, int row) {
    auto* page = new BleServiceWidget(m_tabs);
    page->setName(name);
    page->setDevice(devs, row);
    m_tabs->setStyleSheet(g_styleTabBarWide);
    // Adding a page does not make it current, unless it is the first one.
    m_tabs->addTab(page, tabTitle(name));
    return page;
}

int DeviceTabs::indexOfFirst(const QString& name) const {
    // nameOf gives an empty name for pages that are not device tabs, so an empty search would
    // match one of those.
    if (name.isEmpty()) return -1;
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (nameOf(m_tabs->widget(i)) == name) return i;
    }
    return -1;
}

bool DeviceTabs::closeFirst(const QString& name) {
    const int index = indexOfFirst(name);
    if (index < 0) return false;
    // Deleting the page also takes its tab out of the QTabWidget.
    delete m_tabs->widget(index);
    return true;
}

void DeviceTabs::closeDisconnected(const BLEDevices_TypeDef* devs) {
    for (int i = m_tabs->count() - 1; i >= 0; --i) {
        auto* tab = qobject_cast<BleServiceWidget*>(m_tabs->widget(i));
        if (tab != nullptr && tab->deviceIndex() >= 0 && devs[tab->deviceIndex()].connected == 0) delete tab;
    }
}

bool DeviceTabs::contains(const QString& name) const { return indexOfFirst(name) >= 0; }

bool DeviceTabs::selectLast(const QString& name) {
    if (name.isEmpty()) return false;
    for (int i = m_tabs->count() - 1; i >= 0; --i) {
        if (nameOf(m_tabs->widget(i)) == name) {
            m_tabs->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

QString DeviceTabs::nameOf(const QWidget* page) {
    const auto* tab = qobject_cast<const BleServiceWidget*>(page);
    return tab ? tab->name() : QString();
}
