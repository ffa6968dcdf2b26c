/*
 * Lets a plot take drags of one MIME format and passes drops and focus changes on as signals. The
 * enter and move handlers share one format test, and the drop handler repeats it before anything
 * is emitted.
 */
#include "views/plot_widget.h"

#include <cstdio>

std::int32_t dragEnterCount = 0;

const char* const PlotWidget::kDragFormat = "kinematics/selItem";

PlotWidget::PlotWidget(QWidget* parent) : QCustomPlot(parent) {
    setBackground(QBrush(QColor(63, 63, 70)));
    setAcceptDrops(true);
}

void PlotWidget::dragEnterEvent(QDragEnterEvent* event) {
    std::printf("%s:%d\r\n", "QCustomPlot::dragEnterEvent", dragEnterCount++);
    std::fflush(stdout);
    // Entering must be decided by the same test as moving, or the cursor could promise a drop that
    // the next move refuses.
    dragMoveEvent(event);
}

void PlotWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasFormat(kDragFormat)) {
        event->setDropAction(event->proposedAction());
        event->accept();
    } else {
        event->ignore();
    }
}

void PlotWidget::dragLeaveEvent(QDragLeaveEvent* event) { event->accept(); }

void PlotWidget::dropEvent(QDropEvent* event) {
    if (event->mimeData()->hasFormat(kDragFormat)) {
        // The MIME data belongs to the drag, so slots must read it during this call and not keep
        // the pointer.
        emit acceptDropInput(event->mimeData());
        event->setDropAction(event->proposedAction());
        event->accept();
    } else {
        event->ignore();
    }
}

void PlotWidget::focusInEvent(QFocusEvent* event) {
    emit focusIn(event);
    event->accept();
}

void PlotWidget::focusOutEvent(QFocusEvent* event) {
    emit focusOut(event);
    event->accept();
}
