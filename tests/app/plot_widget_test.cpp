// The plot widget's background, drag and drop and focus signals, driven with events sent to it.
#include "views/plot_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <vector>

namespace {

// The payload is arbitrary, as the drag tests vary the format alone. The caller has to keep the
// result alive while events use it, because they hold a plain pointer to it.
std::unique_ptr<QMimeData> mimeWith(const QString& format) {
    auto data = std::make_unique<QMimeData>();
    data->setData(format, QByteArray("payload"));
    return data;
}

// Qt picks the proposed action from these two, so the tests compare with proposedAction() instead
// of naming one.
const Qt::DropActions kPossible = Qt::CopyAction | Qt::MoveAction;

TEST(PlotWidget, DarkBackgroundAndAcceptsDrops) {
    PlotWidget plot;
    plot.resize(300, 200);
    EXPECT_TRUE(plot.acceptDrops());
    // Renders off screen, so the plot needn't be shown. The pixels checked lie near the top left
    // corner and at the very last position of the 300 by 200 image, outside the axes.
    const QImage image = plot.toPixmap(300, 200).toImage();
    EXPECT_EQ(image.pixelColor(2, 2), QColor(63, 63, 70));
    EXPECT_EQ(image.pixelColor(299, 199), QColor(63, 63, 70));
}

// A format to drag and whether the plot should take it; the same answer is expected for the entry,
// the move and the drop.
struct DragCase {
    const char* format;
    bool accepted;
};

class PlotWidgetDragTest : public ::testing::TestWithParam<DragCase> {
protected:
    PlotWidget plot;
};

TEST_P(PlotWidgetDragTest, EnterMoveAndDrop) {
    const DragCase& c = GetParam();
    const auto data = mimeWith(QString::fromLatin1(c.format));
    std::vector<const QMimeData*> dropped;
    QObject::connect(&plot, &PlotWidget::acceptDropInput, [&](const QMimeData* d) { dropped.push_back(d); });

    // The counter is shared by all plots and keeps its value between tests, so only its change
    // from here can be checked.
    const std::int32_t before = dragEnterCount;
    testing::internal::CaptureStdout();
    QDragEnterEvent enter(QPoint(10, 10), kPossible, data.get(), Qt::LeftButton, Qt::NoModifier);
    // A new event already carries the proposed action. Resetting it to IgnoreAction means the
    // comparisons below pass only if the plot itself sets the action.
    enter.setDropAction(Qt::IgnoreAction);
    // The entry has to be sent first: QApplication passes later moves and drops to the widget that
    // accepted it.
    QApplication::sendEvent(&plot, &enter);
    QDragMoveEvent move(QPoint(20, 20), kPossible, data.get(), Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(Qt::IgnoreAction);
    QApplication::sendEvent(&plot, &move);
    const std::string printed = testing::internal::GetCapturedStdout();

    // Every entry prints the count before it, accepted or not; moves print nothing.
    EXPECT_EQ(printed, "QCustomPlot::dragEnterEvent:" + std::to_string(before) + "\r\n");
    EXPECT_EQ(dragEnterCount, before + 1);
    EXPECT_EQ(enter.isAccepted(), c.accepted);
    EXPECT_EQ(move.isAccepted(), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(enter.dropAction(), enter.proposedAction());
        EXPECT_EQ(move.dropAction(), move.proposedAction());
    }

    QDropEvent drop(QPointF(20, 20), kPossible, data.get(), Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(Qt::IgnoreAction);
    QApplication::sendEvent(&plot, &drop);
    EXPECT_EQ(drop.isAccepted(), c.accepted);
    // Fatal on a mismatch, because front() below needs an element. A refused drop must not emit
    // the signal at all.
    ASSERT_EQ(dropped.size(), c.accepted ? 1u : 0u);
    if (c.accepted) {
        EXPECT_EQ(drop.dropAction(), drop.proposedAction());
        // Compares addresses: the signal hands on the event's own data, not a copy.
        EXPECT_EQ(dropped.front(), data.get());
    }

    // The application hands a leave only to the current drag target; give it to the plot itself.
    QDragLeaveEvent leave;
    // Events start out accepted, so this is cleared first to show that the plot accepts the leave,
    // even after a refused drag.
    leave.ignore();
    // QWidget makes event() protected, while QObject has it public; the call is virtual and still
    // reaches the plot's handlers.
    static_cast<QObject&>(plot).event(&leave);
    EXPECT_TRUE(leave.isAccepted());
}

INSTANTIATE_TEST_SUITE_P(Formats, PlotWidgetDragTest,
                         ::testing::Values(DragCase{"kinematics/selItem", true},
                                           DragCase{"text/plain", false}));

TEST(PlotWidget, EveryEntryCountsOnAcrossPlots) {
    PlotWidget first;
    PlotWidget second;
    const auto data = mimeWith(QStringLiteral("text/plain"));
    const std::int32_t before = dragEnterCount;
    testing::internal::CaptureStdout();
    // The first plot is entered twice with another in between. With 4 before, the lines end in 4,
    // 5 and 6; a count kept per plot would not run on like that. The format is a refused one, so
    // counting doesn't depend on acceptance.
    for (PlotWidget* plot : {&first, &second, &first}) {
        QDragEnterEvent enter(QPoint(1, 1), kPossible, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(plot, &enter);
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    std::string expected;
    for (int i = 0; i < 3; ++i) {
        expected += "QCustomPlot::dragEnterEvent:" + std::to_string(before + i) + "\r\n";
    }
    EXPECT_EQ(printed, expected);
}

// Focus events are sent to the plot itself: a real focus change needs the active window of a
// display that other tests share.
TEST(PlotWidget, TakesClickFocusAndReportsFocusChanges) {
    PlotWidget plot;
    EXPECT_EQ(plot.focusPolicy(), Qt::ClickFocus);

    // The signals pass the event's address, so each list shows both how often its signal fired and
    // for which event.
    std::vector<QFocusEvent*> in;
    std::vector<QFocusEvent*> out;
    QObject::connect(&plot, &PlotWidget::focusIn, [&](QFocusEvent* event) { in.push_back(event); });
    QObject::connect(&plot, &PlotWidget::focusOut, [&](QFocusEvent* event) { out.push_back(event); });

    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    // Cleared so that the acceptance checked below comes from the plot's handler.
    focusIn.ignore();
    static_cast<QObject&>(plot).event(&focusIn);
    EXPECT_EQ(in, std::vector<QFocusEvent*>{&focusIn});
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(focusIn.isAccepted());

    QFocusEvent focusOut(QEvent::FocusOut, Qt::MouseFocusReason);
    focusOut.ignore();
    static_cast<QObject&>(plot).event(&focusOut);
    // Losing focus must not report a gain as well: the list still holds just the earlier event.
    EXPECT_EQ(in.size(), 1u);
    EXPECT_EQ(out, std::vector<QFocusEvent*>{&focusOut});
    EXPECT_TRUE(focusOut.isAccepted());
}

}  // namespace
