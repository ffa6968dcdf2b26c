// The About dialog's texts, its read-me text beside the program and its lifetime.
#include "shell/about_orquima.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include "shell_test_support.h"
#include "support/app_globals.h"

namespace trelvano::app::test {
namespace {

QString labelText(const AboutOrquima& about, const char* name) { return child<QLabel>(about, name)->text(); }

// The dialog lives on the heap and is watched by a QPointer because closing it is expected to
// delete it; an object on the stack would then be destroyed twice.
TEST(AboutDialog, ShowsTheSoftwareAndTheReadMe) {
    g_appDir = QStringLiteral(TRELVANO_RUNTIME_DIR);
    QPointer<AboutOrquima> about = new AboutOrquima();
    about->show();
    EXPECT_EQ(about->windowTitle(), "About Trelvano BLE");
    EXPECT_TRUE(about->isModal());
    EXPECT_EQ(labelText(*about, "LBL_fullName"), "Trelvano");
    EXPECT_EQ(labelText(*about, "LBL_Version"), "1.1.9");
    EXPECT_EQ(labelText(*about, "LBL_releaseDate"), "2026/11/9");
    EXPECT_EQ(labelText(*about, "LBL_compatibleHw"), "TX3310");
    EXPECT_EQ(labelText(*about, "label_2"), "软 件 名 称：");
    EXPECT_TRUE(labelText(*about, "LBL_OfficialWebsite").contains("href=\"https://"));
    EXPECT_TRUE(child<QLabel>(*about, "LBL_OfficialWebsite")->openExternalLinks());
    EXPECT_FALSE(child<QLabel>(*about, "label")->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_FALSE(about->windowIcon().isNull());
    EXPECT_TRUE(
        child<QTextEdit>(*about, "showTextEdit")->toPlainText().startsWith("Trelvano BLE 传感器工具"));

    QPushButton& ok = *child<QPushButton>(*about, "about_closeBtn");
    EXPECT_EQ(ok.text(), "确  定");
    ok.click();
    // No event loop runs here, so the posted deletion has to be delivered by hand before the
    // QPointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(about.isNull());
}

// A null content differs from an empty one: QByteArray() writes no file, while QByteArray("")
// would write an empty file.
struct ReadMeCase {
    const char* name;
    QByteArray content;  // null: no file
    const char* shown;
};

class AboutReadMeTest : public testing::TestWithParam<ReadMeCase> {};

// g_appDir is global and must be set before the dialog is built. It still names the temporary
// directory after that is removed, so each test here sets its own.
TEST_P(AboutReadMeTest, IsShownAsItsContentAsks) {
    QTemporaryDir dir;
    g_appDir = dir.path();
    if (!GetParam().content.isNull()) {
        // Opening a file for writing does not create its directory. readMe is closed, and its
        // buffer flushed, at the end of this block, before the dialog reads the file.
        QDir(dir.path()).mkpath("Resources");
        QFile readMe(dir.path() + "/Resources/readme_trelvano_ch.txt");
        ASSERT_TRUE(readMe.open(QIODevice::WriteOnly));
        readMe.write(GetParam().content);
    }
    AboutOrquima about;
    EXPECT_EQ(child<QTextEdit>(about, "showTextEdit")->toPlainText(), QString::fromUtf8(GetParam().shown));
    // The version does not depend on the read-me, so it must show even when the file is missing.
    EXPECT_EQ(labelText(about, "LBL_Version"), "1.1.9");
}

// Plain text must not be parsed as markup, or the "<" could be lost, whereas the HTML case must
// lose its tags. The NUL case passes its length, 3 + 1 + 3 = 7 bytes in UTF-8, because the
// constructor would otherwise stop at the NUL itself and the dialog would never meet it.
INSTANTIATE_TEST_SUITE_P(
    Files, AboutReadMeTest,
    testing::Values(ReadMeCase{"Missing", QByteArray(), ""},
                    ReadMeCase{"PlainTextKeepsItsMarks", QByteArray("a < b 说明"), "a < b 说明"},
                    ReadMeCase{"RichTextIsFormatted",
                               QByteArray("<html><body><b>粗体</b> 说明</body></html>"), "粗体 说明"},
                    ReadMeCase{"EndsAtItsFirstNul", QByteArray("前\0后", 7), "前"}),
    [](const testing::TestParamInfo<ReadMeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvano::app::test
