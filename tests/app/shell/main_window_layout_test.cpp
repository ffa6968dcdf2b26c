// What a maximised main window on a 1920x1080 screen shows of a connected sensor, under the
// program's theme: every panel tab of the device tab, and the upload reply's fields in full.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include "device/ble_feature_widget.h"
#include "sdk_test_support.h"
#include "shell/startup.h"
#include "shell/trelvano_ble.h"
#include "shell_test_support.h"
#include "support/hex_text.h"

namespace trelvano::app::test {
namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// Whether the field shows its text from the first character to the last. QLineEdit scrolls a
// text wider than its text area (the contents rectangle less the text margins and 2 px a side)
// so that the end, where the cursor stands, stays in view, and the start is cut off.
bool showsWholeText(const QLineEdit& field) {
    QStyleOptionFrame option;
    option.initFrom(&field);
    option.rect = field.rect();
    option.lineWidth =
        field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field) : 0;
    const QRect contents = field.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field);
    const QMargins margins = field.textMargins();
    const int textArea = contents.width() - margins.left() - margins.right() - 2 * 2;
    const int cursor = field.style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, &field);
    return field.fontMetrics().horizontalAdvance(field.text()) + 1 + cursor <= textArea;
}

class MainWindowLayoutTest : public testing::Test {
protected:
    void SetUp() override {
        sdk::test::freshWorld();
        QString theme;
        ASSERT_TRUE(readStyleSheet(QLatin1String(kApplicationStyleSheet), &theme));
        qApp->setStyleSheet(theme);
        window_ = startWindow(3);
        window_->resize(kScreenWidth, kScreenHeight);
        clickRowButton(*window_, 0);
        for (QTabWidget* tabs : window_->findChildren<QTabWidget*>(QStringLiteral("tabWidget"))) {
            if (qobject_cast<BleFeatureWidget*>(tabs->parentWidget()) != nullptr) panelTabs_ = tabs;
        }
        ASSERT_NE(panelTabs_, nullptr) << "no device tab with its panels";
    }

    void TearDown() override {
        window_.reset();
        qApp->setStyleSheet(QString());
    }

    // Lays the window out at width, as a resize on screen does.
    void showAtWidth(int width) {
        window_->resize(width, kScreenHeight);
        QApplication::processEvents();
    }

    std::unique_ptr<TrelvanoBLE> window_;
    QTabWidget* panelTabs_ = nullptr;
};

// The eleven panel tabs fit beside the 3D view, without scroll buttons ...
TEST_F(MainWindowLayoutTest, EveryPanelTabFitsTheDeviceTab) {
    showAtWidth(kScreenWidth);
    const QTabBar& bar = *panelTabs_->tabBar();
    ASSERT_EQ(bar.count(), 11);
    EXPECT_LE(bar.tabRect(bar.count() - 1).right(), bar.width() - 1)
        << "the tabs need " << bar.tabRect(bar.count() - 1).right() + 1 << " px of " << bar.width();
    for (const QToolButton* scroller : bar.findChildren<QToolButton*>()) EXPECT_FALSE(scroller->isVisible());
    // ... and the device tab fits the window: nothing of it lies beyond a horizontal scroll.
    EXPECT_FALSE(child<QScrollArea>(*window_, "scrollArea_2")->horizontalScrollBar()->isVisible());
}

// The widest reply: a 12-digit name and frame numbers with every bit set, shown in a maximised
// window and in the narrowest one the layout allows.
TEST_F(MainWindowLayoutTest, UploadReplyFieldsShowTheirWholeText) {
    QWidget* upload = window_->findChild<QWidget*>(QStringLiteral("uploadrecordwidget_instance"));
    ASSERT_NE(upload, nullptr);
    panelTabs_->setCurrentWidget(upload);
    const QByteArray reply = QByteArray::fromHex("2501") + "261219145237" + QByteArray::fromHex("c8") +
                             QByteArray(12, static_cast<char>(0xFF));
    QMetaObject::invokeMethod(
        upload, "applyNewStringList",
        Q_ARG(QStringList, QStringList{hexText(reinterpret_cast<const std::uint8_t*>(reply.constData()),
                                               static_cast<std::size_t>(reply.size()))}));

    const char* const fields[] = {"LE_status",     "LE_filename_rx", "LE_filenameStr_rx", "LE_frameRate_rx",
                                  "LE_startFN_rx", "LE_endFN_rx",    "LE_frameCount_rx"};
    ASSERT_EQ(child<QLineEdit>(*upload, "LE_status")->text(), QStringLiteral("0x01  - success"));
    ASSERT_EQ(child<QLineEdit>(*upload, "LE_filenameStr_rx")->text(), QStringLiteral("261219145237"));
    for (const int width : {kScreenWidth, window_->minimumSizeHint().width()}) {
        showAtWidth(width);
        for (const char* name : fields) {
            const QLineEdit& field = *child<QLineEdit>(*upload, name);
            EXPECT_TRUE(showsWholeText(field)) << name << " \"" << field.text().toStdString() << "\" in "
                                               << field.width() << " px, window " << width << " px";
        }
    }
}

// A laptop's screen: the device tab fits the window's width. The divider leaves the device tabs
// what they need, nothing of the tab lies beyond a horizontal scroll, every shown control of the
// connected sensor's tab lies inside the visible width, and the panel tabs that do not fit are
// reached through the tab bar's scroll buttons. The data panels stack their frame fields below
// the raw frames instead of scrolling sideways.
TEST_F(MainWindowLayoutTest, DeviceTabFitsASmallScreen) {
    for (const QSize screen : {QSize(1366, 768), QSize(1024, 700)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()).toStdString());
        window_->resize(screen);
        QApplication::processEvents();
        ASSERT_EQ(window_->width(), screen.width())
            << "the window needs " << window_->minimumSizeHint().width();

        const QScrollArea& outer = *child<QScrollArea>(*window_, "scrollArea_2");
        EXPECT_FALSE(outer.horizontalScrollBar()->isVisible());
        const QRect visible(outer.viewport()->mapTo(window_.get(), QPoint(0, 0)), outer.viewport()->size());
        EXPECT_LE(visible.right(), window_->width() - 1);
        const QTabBar& bar = *panelTabs_->tabBar();
        EXPECT_TRUE(bar.usesScrollButtons());
        const int tabsWidth = bar.tabRect(bar.count() - 1).right() - bar.tabRect(0).left() + 1;
        EXPECT_GT(tabsWidth, bar.width()) << "the tabs fit at this width";
        bool scrollerShown = false;
        for (const QToolButton* scroller : bar.findChildren<QToolButton*>())
            scrollerShown |= scroller->isVisible();
        EXPECT_TRUE(scrollerShown);

        for (int page = 0; page < panelTabs_->count(); ++page) {
            QWidget* panel = panelTabs_->widget(page);
            panelTabs_->setCurrentWidget(panel);
            QApplication::processEvents();
            for (const QWidget* control : panel->findChildren<QWidget*>()) {
                if (!control->isVisible() || control->isWindow()) continue;
                // A panel's own scroll area scrolls only up and down.
                if (const auto* area = qobject_cast<const QScrollArea*>(control)) {
                    EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << qPrintable(area->objectName());
                    EXPECT_LE(area->widget()->minimumSizeHint().width(), area->viewport()->width())
                        << qPrintable(area->objectName());
                }
                const QRect shown(control->mapTo(window_.get(), QPoint(0, 0)), control->size());
                EXPECT_LE(shown.right(), visible.right())
                    << qPrintable(panel->objectName()) << " " << qPrintable(control->objectName())
                    << " ends at " << shown.right() << ", the visible width at " << visible.right();
            }
        }
        const QWidget& view = *child<QWidget>(*window_, "widget3d");
        const QRect viewRect(view.mapTo(window_.get(), QPoint(0, 0)), view.size());
        EXPECT_LE(viewRect.right(), visible.right());
    }
}

// The device table keeps the width of all its columns while the window has room, and yields it
// to the device tabs on a small screen.
TEST_F(MainWindowLayoutTest, DividerYieldsToTheDeviceTabs) {
    showAtWidth(kScreenWidth);
    const QWidget& tableSide = *child<QWidget>(*window_, "widget_devices");
    const QTableWidget& table = *child<QTableWidget>(*window_, "TW_searchedDevices");
    EXPECT_FALSE(table.horizontalScrollBar()->isVisible());
    const int fullWidth = tableSide.width();

    window_->resize(1024, 700);
    QApplication::processEvents();
    EXPECT_LT(tableSide.width(), fullWidth);
    showAtWidth(kScreenWidth);
    EXPECT_EQ(tableSide.width(), fullWidth);
}

// The real-time and upload panels show their raw frames beside the decoded fields where there is
// room, and above them in a narrow window.
TEST_F(MainWindowLayoutTest, DataPanelsStackTheirFramesWhenNarrow) {
    const struct {
        QSize window;
        QBoxLayout::Direction frames;
    } cases[] = {{QSize(kScreenWidth, kScreenHeight), QBoxLayout::LeftToRight},
                 {QSize(1366, 768), QBoxLayout::TopToBottom},
                 {QSize(kScreenWidth, kScreenHeight), QBoxLayout::LeftToRight}};
    for (const auto& c : cases) {
        window_->resize(c.window);
        for (const char* name : {"parsertframe_instance", "uploadrecordwidget_instance"}) {
            QWidget* panel = window_->findChild<QWidget*>(QLatin1String(name));
            ASSERT_NE(panel, nullptr) << name;
            panelTabs_->setCurrentWidget(panel);
            QApplication::processEvents();
            EXPECT_EQ(child<QBoxLayout>(*panel, "horizontalLayout_frames")->direction(), c.frames)
                << name << " in " << c.window.width() << " px";
        }
    }
}

// The upload panel's content check boxes read on one line each, also the longest.
TEST_F(MainWindowLayoutTest, UploadContentBoxesKeepOneLine) {
    showAtWidth(kScreenWidth);
    QWidget* upload = window_->findChild<QWidget*>(QStringLiteral("uploadrecordwidget_instance"));
    ASSERT_NE(upload, nullptr);
    panelTabs_->setCurrentWidget(upload);
    QApplication::processEvents();
    const QCheckBox& box = *child<QCheckBox>(*upload, "CBX_magraw");
    EXPECT_EQ(box.text(), QStringLiteral("磁力值（未标定）"));
    EXPECT_LT(box.height(), 2 * box.fontMetrics().height());
}

}  // namespace
}  // namespace trelvano::app::test
