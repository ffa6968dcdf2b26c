// Keeps a scroll area as wide as its widget needs, so that it scrolls only vertically and the
// layouts around it make room for the widget instead.
#pragma once

#include <QObject>

class QScrollArea;

// The width at which area shows a widget of widgetWidth without scrolling sideways. Room for the
// vertical scroll bar is kept, so that its showing does not narrow the widget.
int scrollAreaWidthFor(const QScrollArea& area, int widgetWidth);

class VerticalScrollOnly : public QObject {
public:
    // The object goes with area.
    explicit VerticalScrollOnly(QScrollArea* area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followWidget();

    QScrollArea* m_area;
};
