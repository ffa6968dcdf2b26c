// The start-up's helpers: the texts naming the software, the path strings, the theme's text,
// the client's "config.json", ensureDir, the event-processing wait and the Chinese fonts.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTimer>
#include <deque>
#include <string>

#include "sdk_test_support.h"
#include "shell/client_config.h"
#include "shell/software_info.h"
#include "shell/startup.h"
#include "shell_test_support.h"
#include "support/app_globals.h"
#include "support/ensure_dir.h"
#include "support/global_context.h"

namespace trelvano::app::test {
namespace {

// The title repeats the version text, "1.1.9" inside "Trelvano BLE 1.1.9", so a new version
// changes both expectations together.
TEST(ShellSupport, SoftwareTextsAndPaths) {
    EXPECT_EQ(getSoftwareVersion(), "1.1.9");
    EXPECT_EQ(getSoftwareTitle(), "Trelvano BLE 1.1.9");
    EXPECT_EQ(getReleaseDate(), "2026/11/9");

    // The paths are globals that setApplicationPaths fills from one directory, and they keep these
    // values after the test. Only g_recordDir ends in a slash, so a file name can be appended to
    // it directly.
    setApplicationPaths(QStringLiteral("/opt/tools"));
    EXPECT_EQ(g_appDir, "/opt/tools");
    EXPECT_EQ(g_logoPath, "/opt/tools/Resources/Images/TrelvanoLogo.png");
    EXPECT_EQ(g_recordDir, "/opt/tools/ExportAnimation/");
}

// A style sheet is read only up to its first NUL byte, and the return value alone tells a missing
// file from a readable one.
TEST(ShellSupport, StyleSheetEndsAtItsFirstNul) {
    QTemporaryDir dir;
    QFile sheet(dir.filePath("theme.qss"));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    // The length is given because the literal holds a NUL: 18 bytes for the red rule, 1 for the
    // NUL and 19 for the blue rule make 38. Without it QByteArray would stop at the NUL, and the
    // file would never hold the part that has to be cut off.
    sheet.write(QByteArray("QLabel{color:red;}\0QLabel{color:blue;}", 38));
    // Closing flushes the buffered bytes, which the read by file name below depends on.
    sheet.close();
    QString text;
    ASSERT_TRUE(readStyleSheet(sheet.fileName(), &text));
    EXPECT_EQ(text, "QLabel{color:red;}");
    EXPECT_FALSE(readStyleSheet(dir.filePath("missing.qss"), &text));
    ASSERT_TRUE(readStyleSheet(QLatin1String(kApplicationStyleSheet), &text));
    EXPECT_TRUE(text.contains("QPushButton"));
}

// text with "[[...]]" nested 131,000 arrays deep in place of its "@": about 262 KB, at the depth
// that overflowed a recursive parse.
const char* nested(const char* text) {
    // The cases keep bare pointers into these strings, so the strings must outlive the call, and
    // growth must not move them. A deque's push_back leaves its existing elements in place; a
    // vector's could relocate them.
    static std::deque<std::string> kept;  // the texts stay where they are as cases are added
    std::string config(text);
    const std::string arrays = std::string(131000, '[') + std::string(131000, ']');
    // The text must contain an "@": without one, find gives npos and replace throws
    // std::out_of_range.
    config.replace(config.find('@'), 1, arrays);
    kept.push_back(config);
    return kept.back().c_str();
}

// One "config.json" with the ports and the exact output expected from reading it. The name becomes
// part of the test's name, so it must be unique and made of letters and digits.
struct ConfigCase {
    const char* name;
    const char* content;  // nullptr: no file
    int txPort;
    int rxPort;
    const char* printed;
};

class ClientConfigTest : public testing::TestWithParam<ConfigCase> {};

// Each case gets a fresh directory, so "Missing" really finds no file. The output is compared
// whole, which also fixes the order of the messages and their line ends.
TEST_P(ClientConfigTest, GivesThePortsOrTheDefaults) {
    const ConfigCase& c = GetParam();
    QTemporaryDir dir;
    if (c.content != nullptr) {
        QFile file(dir.filePath("config.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file object ends with this block, which closes it and puts the content on disk
        // before readClientPorts opens it.
        file.write(c.content);
    }
    ClientPorts ports;
    const std::string printed = sdk::test::captureStdout([&] { ports = readClientPorts(dir.path()); });
    EXPECT_EQ(ports.serverTxPort, c.txPort);
    EXPECT_EQ(ports.serverRxPort, c.rxPort);
    EXPECT_EQ(printed, c.printed);
}

// A port that is missing, not a number or out of range falls back alone, while text that does not
// parse loses both, even a port that stood before the error. Equality is checked after the
// defaults are filled in: in "TxOnTheRxDefault" the absent rx port becomes 50011, equals the given
// tx port, and both return to 50010 and 50011. The "not exist" messages have no line end, so the
// next message follows directly.
INSTANTIATE_TEST_SUITE_P(
    Files, ClientConfigTest,
    testing::Values(
        ConfigCase{"Missing", nullptr, 50010, 50011, "config file not exist.\r\n"},
        ConfigCase{"BothPorts", R"({"serverTxPort": 41000, "serverRxPort": 41001})", 41000, 41001,
                   "config file exist.\r\n"},
        ConfigCase{"OnlyTheTxPort", R"({"serverTxPort": 41000})", 41000, 50011,
                   "config file exist.\r\nserverRxPort not exist"},
        ConfigCase{"PortAsText", R"({"serverTxPort": "41000", "serverRxPort": 41001})", 50010, 41001,
                   "config file exist.\r\nserverTxPort not exist"},
        ConfigCase{"NumberBeyondADouble", R"({"serverTxPort": 41000, "serverRxPort": 41001, "note": 1e400})",
                   41000, 41001, "config file exist.\r\n"},
        ConfigCase{"PortBeyondADouble", R"({"serverTxPort": 41000, "serverRxPort": -1e400})", 41000, 50011,
                   "config file exist.\r\nserverRxPort not exist"},
        ConfigCase{"NotJsonAfterANumberBeyondADouble", R"({"serverTxPort": 41000, "note": 1e400 "x"})", 50010,
                   50011, "config file exist.\r\nserverTxPort not existserverRxPort not exist"},
        ConfigCase{"NotJson", "serverTxPort=41000", 50010, 50011,
                   "config file exist.\r\nserverTxPort not existserverRxPort not exist"},
        ConfigCase{"NotAnObject", "[41000, 41001]", 50010, 50011,
                   "config file exist.\r\nserverTxPort not existserverRxPort not exist"},
        ConfigCase{"NestedMember", nested(R"({"serverTxPort": 41000, "deep": @, "serverRxPort": 41001})"),
                   41000, 41001, "config file exist.\r\n"},
        ConfigCase{"NestedTopLevel", nested("@"), 50010, 50011,
                   "config file exist.\r\nserverTxPort not existserverRxPort not exist"},
        ConfigCase{"PortAbove65535", R"({"serverTxPort": 70000, "serverRxPort": 41001})", 50010, 41001,
                   "config file exist.\r\nserverTxPort 70000 is not a port (1..65535); 50010 is used.\r\n"},
        ConfigCase{"PortZero", R"({"serverTxPort": 41000, "serverRxPort": 0})", 41000, 50011,
                   "config file exist.\r\nserverRxPort 0 is not a port (1..65535); 50011 is used.\r\n"},
        ConfigCase{"NegativePort", R"({"serverTxPort": -41000, "serverRxPort": 41001})", 50010, 41001,
                   "config file exist.\r\nserverTxPort -41000 is not a port (1..65535); 50010 is used.\r\n"},
        ConfigCase{"OnePortForBoth", R"({"serverTxPort": 41000, "serverRxPort": 41000})", 50010, 50011,
                   "config file exist.\r\nserverTxPort and serverRxPort are both 41000; 50010 and 50011 "
                   "are used.\r\n"},
        ConfigCase{"TxOnTheRxDefault", R"({"serverTxPort": 50011})", 50010, 50011,
                   "config file exist.\r\nserverRxPort not existserverTxPort and serverRxPort are both "
                   "50011; 50010 and 50011 are used.\r\n"}),
    [](const testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

TEST(ShellSupport, EnsureDirCreatesOrReports) {
    QTemporaryDir dir;
    // This must exist before the first ensureDir call, because a modal box nobody answers would
    // block the test.
    MessageBoxAnswers answers({QMessageBox::Ok});
    ensureDir(dir.path(), "一个已有的目录");  // exists: nothing shown
    ensureDir(dir.filePath("a/b/c"), "");
    EXPECT_TRUE(QDir(dir.filePath("a/b/c")).exists());

    // A regular file stands where a parent directory is needed, so creating "file/below" fails
    // whatever the user's permissions are.
    QFile file(dir.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ensureDir(dir.filePath("file/below"), "");  // fails silently
    ensureDir(dir.filePath("file/below"), "无法创建目录");
    // One entry covers three calls: the existing directory showed nothing despite its text, the
    // failure with an empty text stayed silent, and only the last call opened a box.
    EXPECT_EQ(answers.texts, QStringList{"无法创建目录"});
}

// The zero timer can fire only when this thread processes events, so a plain sleep would leave ran
// false. The time has only a lower bound, as a loaded machine may take longer.
TEST(ShellSupport, DelayRunsTheThreadsEventsForAtLeastItsTime) {
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    QElapsedTimer elapsed;
    elapsed.start();
    GlobalContext::delay(50);
    EXPECT_TRUE(ran);
    EXPECT_GE(elapsed.elapsed(), 50);
}

// Relies on main() having called substituteChineseFonts() after creating the QApplication.
TEST(ShellSupport, WindowsFontsAreSubstitutedByAChineseFont) {
    const QStringList chinese = QFontDatabase().families(QFontDatabase::SimplifiedChinese);
    ASSERT_FALSE(chinese.isEmpty()) << "the set-up installs a Chinese font";
    for (const char* family : {"Microsoft YaHei", "Microsoft YaHei UI"}) {
        const QStringList substitutes = QFont::substitutes(QLatin1String(family));
        // Stops here on an empty list, since first() below needs at least one element.
        ASSERT_FALSE(substitutes.isEmpty()) << family;
        EXPECT_TRUE(chinese.contains(substitutes.first(), Qt::CaseInsensitive)) << family;
        // Asks for the font by its Windows name and checks for a real Chinese glyph, so a
        // substitute that is registered but not used in font matching fails too.
        EXPECT_TRUE(QFontMetrics(QFont(QLatin1String(family))).inFont(QChar(0x84DD))) << family;  // 蓝
    }
}

}  // namespace
}  // namespace trelvano::app::test
