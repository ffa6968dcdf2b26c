#include "support/column_when_narrow.h"

#include <QBoxLayout>
#include <QEvent>
#include <QResizeEvent>
#include <QScrollArea>

#include "support/vertical_scroll_only.h"

ColumnWhenNarrow::ColumnWhenNarrow(QBoxLayout* row, QScrollArea* area)
    : QObject(area), m_row(row), m_area(area) {
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->widget()->installEventFilter(this);
    area->viewport()->installEventFilter(this);
}

bool ColumnWhenNarrow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_area->widget() && event->type() == QEvent::LayoutRequest) {
        measure();
        follow(m_area->viewport()->width());
    } else if (watched == m_area->viewport() && event->type() == QEvent::Resize) {
        follow(static_cast<QResizeEvent*>(event)->size().width());
    }
    return QObject::eventFilter(watched, event);
}

// Both widths are measured when the widget's needs change (fonts, styles, shown controls): the
// row is turned, measured and turned back. The layout requests that these turns post find the
// same width and measure nothing.
void ColumnWhenNarrow::measure() {
    QWidget* widget = m_area->widget();
    if (widget->minimumSizeHint().width() == m_seenWidth) return;
    const QBoxLayout::Direction direction = m_row->direction();
    m_sideBySideWidth = minimumWidthWith(QBoxLayout::LeftToRight);
    const int columnWidth = minimumWidthWith(QBoxLayout::TopToBottom);
    m_seenWidth = minimumWidthWith(direction);
    m_area->setMinimumWidth(scrollAreaWidthFor(*m_area, columnWidth));
}

// The layouts from the row's up to the area's widget are redone at once, where Qt would redo
// them one posted request after the other.
int ColumnWhenNarrow::minimumWidthWith(QBoxLayout::Direction direction) {
    m_row->setDirection(direction);
    for (QWidget* owner = m_row->parentWidget(); owner != nullptr; owner = owner->parentWidget()) {
        if (QLayout* layout = owner->layout()) {
            layout->invalidate();
            layout->activate();
        }
        if (owner == m_area->widget()) break;
    }
    return m_area->widget()->minimumSizeHint().width();
}

void ColumnWhenNarrow::follow(int width) {
    if (m_sideBySideWidth == 0) return;
    const auto direction = width < m_sideBySideWidth ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (m_row->direction() != direction) m_seenWidth = minimumWidthWith(direction);
}
