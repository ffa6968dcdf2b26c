#include "shell/device_tabs.h"

#include <QTabWidget>
#include <QVariant>

#include "views/style_strings.h"

namespace {

const char* const kDeviceNameProperty = "deviceName";

// A name comes from the device; in a tab title '&' would mark a shortcut.
QString tabTitle(const QString& name) {
    QString title = name;
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

QWidget* DeviceTabs::open(const QString& name, BLEDevices_TypeDef* /*devs*/, int /*row*/) {
    auto* page = new QWidget(m_tabs);
    page->setProperty(kDeviceNameProperty, name);
    m_tabs->setStyleSheet(g_styleTabBarWide);
    m_tabs->addTab(page, tabTitle(name));
    return page;
}

bool DeviceTabs::closeFirst(const QString& name) {
    if (name.isEmpty()) return false;
    for (int i = 0; i < m_tabs->count(); ++i) {
        QWidget* page = m_tabs->widget(i);
        if (nameOf(page) == name) {
            delete page;
            return true;
        }
    }
    return false;
}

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

QString DeviceTabs::nameOf(const QWidget* page) { return page->property(kDeviceNameProperty).toString(); }
