#include "support/vertical_scroll_only.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

VerticalScrollOnly::VerticalScrollOnly(QScrollArea* area) : QObject(area), m_area(area) {
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->widget()->installEventFilter(this);
    followWidget();
}

bool VerticalScrollOnly::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_area->widget() && event->type() == QEvent::LayoutRequest) followWidget();
    return QObject::eventFilter(watched, event);
}

// Room for the vertical scroll bar is kept, so that its showing does not narrow the widget.
void VerticalScrollOnly::followWidget() {
    const int width = m_area->widget()->minimumSizeHint().width() + 2 * m_area->frameWidth() +
                      m_area->verticalScrollBar()->sizeHint().width();
    if (m_area->minimumWidth() != width) m_area->setMinimumWidth(width);
}
