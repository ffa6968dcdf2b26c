// The plot widget of every plot in the program: QCustomPlot on a dark rgb(63, 63, 70)
// background that accepts drops of "kinematics/selItem" data and reports focus changes.
#pragma once

#include <qcustomplot.h>
#include <cstdint>

// Drags that have entered any plot since start-up; printed with each entry.
extern std::int32_t dragEnterCount;

class PlotWidget : public QCustomPlot {
    Q_OBJECT

public:
    // The MIME format whose drags a plot accepts.
    static const char* const kDragFormat;

    explicit PlotWidget(QWidget* parent = nullptr);

signals:
    void focusIn(QFocusEvent* event);
    void focusOut(QFocusEvent* event);
    void acceptDropInput(const QMimeData* mimeDataFromOut);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
