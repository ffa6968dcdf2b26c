// What a maximised main window on a 1920x1080 screen shows of a connected sensor, under the
// program's theme: every panel tab of the device tab, and the upload reply's fields in full.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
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

}  // namespace
}  // namespace trelvano::app::test
