/*
 * Sets the area's minimum width from its widget's minimum size hint, at construction and at every
 * LayoutRequest the widget gets.
 */
#include "support/vertical_scroll_only.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

VerticalScrollOnly::VerticalScrollOnly(QScrollArea* area) : QObject(area), m_area(area) {
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area must hold its widget by now; one set later is not filtered.
    area->widget()->installEventFilter(this);
    followWidget();
}

bool VerticalScrollOnly::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_area->widget() && event->type() == QEvent::LayoutRequest) followWidget();
    return QObject::eventFilter(watched, event);
}

int scrollAreaWidthFor(const QScrollArea& area, int widgetWidth) {
    // Widget 300, frame 1, bar 14: 300 + 2 + 14 = 316.
    return widgetWidth + 2 * area.frameWidth() + area.verticalScrollBar()->sizeHint().width();
}

void VerticalScrollOnly::followWidget() {
    const int width = scrollAreaWidthFor(*m_area, m_area->widget()->minimumSizeHint().width());
    if (m_area->minimumWidth() != width) m_area->setMinimumWidth(width);
}
