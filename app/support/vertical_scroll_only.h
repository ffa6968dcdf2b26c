// Keeps a scroll area as wide as its widget needs, so that it scrolls only vertically and the
// layouts around it make room for the widget instead.
#pragma once

#include <QObject>

class QScrollArea;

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
