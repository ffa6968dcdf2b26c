// A row of a scrolled form that becomes a column while the scroll area is narrower than the row
// needs side by side. The area then scrolls only up and down: it is kept as wide as its widget
// needs with the row as a column, so that a panel on a small screen grows downwards instead of
// sideways.
#pragma once

#include <QBoxLayout>
#include <QObject>

class QScrollArea;

class ColumnWhenNarrow : public QObject {
public:
    // row lies in area's widget; the object goes with area.
    ColumnWhenNarrow(QBoxLayout* row, QScrollArea* area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void measure();
    int minimumWidthWith(QBoxLayout::Direction direction);
    void follow(int width);

    QBoxLayout* m_row;
    QScrollArea* m_area;
    int m_seenWidth = -1;       // the widget's minimum width when last measured, in the row's direction
    int m_sideBySideWidth = 0;  // the widget's minimum width with the row side by side
};
