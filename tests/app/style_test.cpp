// The shared style strings and globals, the compiled-in themes and the files placed beside the
// program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QImage>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QResource>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCodec>
#include <QTextEdit>
#include <QTimeEdit>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "support/app_globals.h"
#include "views/style_strings.h"

namespace {

// Checks the look of the program from the style texts up to painted pixels. The shared strings are
// compared character by character and then applied to real widgets, whose grabbed images show
// whether Qt understood them. The themes are read from the compiled-in resources, checked for size
// and images, and applied to a window of common widgets while Qt's warnings are collected in
// g_warnings. The last test reads images and a text from the runtime directory on disk.
TEST(StyleStrings, ExactTexts) {
    // The pairs refer to the globals without copying them. Adjacent literals are joined with
    // nothing between, so a space at a break belongs to the text, as in "Microsoft " followed by
    // "YaHei".
    const std::pair<const QString&, const char*> expected[] = {
        {g_styleButtonBlue,
         "QPushButton{font-family:Microsoft YaHei UI;width:100px;height:30px;background-color:rgb(39, 64, "
         "139);"
         "color:rgb(255, 255, 255);border-radius:2px;font-size:13px;}QPushButton:hover{font-family:Microsoft "
         "YaHei UI;background-color:rgb(50, 157, 253);color:rgb(255, 255, 255);border-radius:2px;font-size:"
         "13px;}"},
        {g_styleButtonNavy,
         "QPushButton{font-family:Microsoft YaHei;width:100px;height:30px;background-color:rgb(54, 78, 111);"
         "color:rgb(255, 255, 255);border-radius:2px;}QPushButton:hover{background-color:rgb(50, 157, 253);"
         "color:rgb(255, 255, 255);border-radius:2px;}"},
        {g_styleLabel, "QLabel{font-family:Microsoft YaHei;color:rgb(0, 0, 0);font-size:10px;}"},
        {g_styleButtonLight,
         "QPushButton{font-family:Microsoft "
         "YaHei;font-size:13px;background-color:rgb(214,219,233);border:1px "
         "solid rgb(173,173,173);border-radius:0px;}QPushButton:hover{font-family:Microsoft YaHei;font-size:"
         "13px;background-color:rgb(190,230,253);border:1px solid "
         "rgb(60,127,177);color:rgb(0,0,0);width:80px;"
         "height:23px;}"},
        {g_styleTabBar,
         "QTabBar::tab{background-color:rgb(0, 64, "
         "115);width:75px;height:27px;border-radius:2px;color:rgb(255, "
         "255, 255);margin-left:2px;font-family:Microsoft YaHei UI;font-size:13px;font-weight:bold;letter-"
         "spacing:2px;}QTabBar::tab:selected{color:#FFFFFF;background-color:rgb(50,157,253);}"},
        {g_styleTabBarWide,
         "QTabBar::tab{background-color:rgb(0, 64, "
         "115);width:150px;height:27px;border-radius:2px;color:rgb(255, "
         "255, 255);margin-left:2px;font-family:Microsoft YaHei UI;font-size:13px;font-weight:bold;letter-"
         "spacing:2px;}QTabBar::tab:selected{color:#FFFFFF;background-color:rgb(50,157,253);}"},
        {g_styleTable, "QTableWidget{font-size:12px;font-family:Microsoft YaHei UI;}"},
        {g_styleButtonLightSmall,
         "QPushButton{font-family:Microsoft "
         "YaHei;font-size:12px;background-color:rgb(214,219,233);border:1px "
         "solid rgb(173,173,173);border-radius:0px;}QPushButton:hover{font-family:Microsoft YaHei;font-size:"
         "12px;background-color:rgb(190,230,253);border:1px solid "
         "rgb(60,127,177);color:rgb(0,0,0);width:80px;"
         "height:23px;}"},
    };
    for (const auto& [style, text] : expected) {
        EXPECT_EQ(style.toStdString(), text);
    }
}

TEST(Globals, InitialValues) {
    EXPECT_EQ(g_csvExtension, "csv");
    EXPECT_EQ(g_singleInstanceMutexName, L"{74E2F980-9D22-B1C7-D3A7-829964184BB9}");
    // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(g_singleInstanceMutexName.size(), 38u);
    // The paths stay empty until setApplicationPaths fills them, so this holds only in a process
    // that has not called it.
    EXPECT_TRUE(g_appDir.isEmpty());
    EXPECT_TRUE(g_logoPath.isEmpty());
    EXPECT_TRUE(g_recordDir.isEmpty());
}

// Takes the middle of the width but row 3 from the top: below the 1-pixel border and high enough
// to miss the centred label, so the plain background is read.
QColor pixelAtCentre(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, 3);
}

TEST(StyleStrings, LightButtonsAndTheirFontSizes) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* light = new QPushButton(QStringLiteral("light"));
    auto* small = new QPushButton(QStringLiteral("small"));
    light->setStyleSheet(g_styleButtonLight);
    small->setStyleSheet(g_styleButtonLightSmall);
    layout->addWidget(light);
    layout->addWidget(small);
    window.show();
    // Polishing applies the style sheet to the widget; font() reports the sheet's size only after
    // that.
    light->ensurePolished();
    small->ensurePolished();

    EXPECT_EQ(light->font().pixelSize(), 13);
    EXPECT_EQ(small->font().pixelSize(), 12);
    // The background of the normal state. With the pointer over the button the hover rule would
    // give 190, 230, 253 instead.
    EXPECT_EQ(pixelAtCentre(*light), QColor(214, 219, 233));
    EXPECT_EQ(pixelAtCentre(*small), QColor(214, 219, 233));
}

TEST(StyleStrings, SelectedTabIsBrightBlue) {
    for (const QString* style : {&g_styleTabBar, &g_styleTabBarWide}) {
        QTabWidget tabs;
        tabs.setStyleSheet(*style);
        // The first tab added becomes the current one, so tab 0 is the selected tab and tab 1 the
        // unselected one below.
        tabs.addTab(new QWidget, QStringLiteral("one"));
        tabs.addTab(new QWidget, QStringLiteral("two"));
        // Wide enough for both tabs even in the wide style, where two of 152 pixels take 304.
        tabs.resize(400, 200);
        tabs.show();
        const QImage image = tabs.grab().toImage();
        const QTabBar* bar = tabs.tabBar();
        // tabRect() counts from the tab bar's corner, while the image covers the whole tab widget,
        // so the rectangles are moved by the bar's position.
        const QPoint barOrigin = bar->mapTo(&tabs, QPoint(0, 0));
        const QRect selected = bar->tabRect(0).translated(barOrigin);
        const QRect unselected = bar->tabRect(1).translated(barOrigin);
        // 4 pixels in from the corner passes the 2-pixel left margin, which belongs to the tab's
        // rectangle, and the 2-pixel rounded corner.
        EXPECT_EQ(image.pixelColor(selected.left() + 4, selected.top() + 4), QColor(50, 157, 253));
        EXPECT_EQ(image.pixelColor(unselected.left() + 4, unselected.top() + 4), QColor(0, 64, 115));
        EXPECT_EQ(bar->tabRect(0).width(), (style == &g_styleTabBar ? 75 : 150) + 2);  // with the left margin
    }
}

// Paths starting with ":/" name resources inside the program, so these tests do not depend on the
// working directory.
const char* const kThemes[] = {
    ":/QtWidgetsApplication1/Resources/aqua.qss",
    ":/QtWidgetsApplication1/Resources/ubuntu.qss",
    ":/QtWidgetsApplication1/Resources/elegantdark.qss",
};

TEST(Themes, CompiledInZlibCompressed) {
    for (const char* path : kThemes) {
        const QResource resource(QString::fromLatin1(path));
        ASSERT_TRUE(resource.isValid()) << path;
        // QResource describes the data as stored, while QFile below delivers it unpacked;
        // comparing the two sizes shows that the whole theme comes out.
        EXPECT_EQ(resource.compressionAlgorithm(), QResource::ZlibCompression) << path;

        QFile file(QString::fromLatin1(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        const QByteArray bytes = file.readAll();
        EXPECT_GT(bytes.size(), 1000) << path;
        // readStyleSheet ends a sheet at its first NUL, so one inside a theme would cut off the
        // rest.
        EXPECT_EQ(bytes.indexOf('\0'), -1) << path;
        EXPECT_EQ(resource.uncompressedSize(), bytes.size()) << path;
    }
}

// A theme names its images by resource path; Qt draws nothing, and says nothing, for one that is
// missing.
TEST(Themes, EveryImageTheyNameIsCompiledIn) {
    // Captures everything up to the closing bracket: url(:/a/b.png) gives ":/a/b.png". Quotes
    // would stay part of the path and the image would not load.
    const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    for (const char* path : kThemes) {
        QFile file(QString::fromLatin1(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        const QString sheet = QString::fromLatin1(file.readAll());
        for (auto match = url.globalMatch(sheet); match.hasNext();) {
            const QString image = match.next().captured(1);
            // A null image means the resource is missing or cannot be decoded; either fails here
            // with the theme and the path.
            EXPECT_FALSE(QImage(image).isNull()) << path << ": " << image.toStdString();
        }
    }
}

// Collects the warnings Qt prints while a theme is parsed and applied.
QStringList g_warnings;
// Qt takes a plain function as message handler, with no place for a context, so the texts go to a
// global list. Warnings and anything more severe are kept; debug and info texts are dropped.
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) {
        g_warnings << message;
    }
}

void buildStyledWidgets(QMainWindow& window) {
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    // Created without a parent; the layout and setCentralWidget hand them to the window, which
    // deletes them with itself.
    QWidget* widgets[] = {
        new QTextEdit,    new QPlainTextEdit, new QLineEdit,         new QPushButton("b"),
        new QToolButton,  new QCheckBox("c"), new QRadioButton("r"), new QSpinBox,
        new QDateEdit,    new QTimeEdit,      new QToolBox,          new QSlider(Qt::Horizontal),
        new QProgressBar, new QLCDNumber,     new QLabel("l"),       new QScrollBar(Qt::Vertical)};
    for (QWidget* w : widgets) {
        layout->addWidget(w);
    }
    auto* tabs = new QTabWidget;
    tabs->addTab(new QScrollArea, QStringLiteral("tab"));
    layout->addWidget(tabs);
    window.setCentralWidget(central);
    window.menuBar()->addMenu(QStringLiteral("menu"))->addAction(QStringLiteral("action"));
    window.statusBar()->showMessage(QStringLiteral("status"));
    // Showing polishes the widgets, which is when the theme's rules are matched to them.
    window.show();
}

TEST(Themes, ApplyWithoutParseErrors) {
    for (const char* path : kThemes) {
        QFile file(QString::fromLatin1(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        g_warnings.clear();
        // Installed before the sheet is set, because parse errors are reported there. The
        // assertion above comes first, so an early return cannot leave the handler in place.
        const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
        qApp->setStyleSheet(QString::fromLatin1(file.readAll()));
        {
            QMainWindow window;
            buildStyledWidgets(window);
            // Paints the widgets without waiting for the screen, so warnings that arise in drawing
            // are collected too.
            window.grab();
        }
        // The sheet belongs to the whole application and would otherwise style the widgets of
        // later tests. The previous handler returns before the check, so its output is not
        // collected.
        qApp->setStyleSheet(QString());
        qInstallMessageHandler(previous);
        EXPECT_TRUE(g_warnings.isEmpty()) << path << ": " << g_warnings.join('\n').toStdString();
    }
}

TEST(Themes, AquaStylesTheStandardWidgetClasses) {
    QFile file(QStringLiteral(":/QtWidgetsApplication1/Resources/aqua.qss"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromLatin1(file.readAll());
    for (const char* widgetClass :
         {"QMainWindow", "QTextEdit",    "QPlainTextEdit", "QLineEdit", "QPushButton", "QToolButton",
          "QCheckBox",   "QRadioButton", "QSpinBox",       "QDateEdit", "QTimeEdit",   "QTabBar",
          "QTabWidget",  "QToolBox",     "QMenu",          "QMenuBar",  "QScrollBar",  "QScrollArea",
          "QSlider",     "QProgressBar", "QLCDNumber",     "QLabel",    "QStatusBar"}) {
        // The class name has to stand alone: "QMenuBar{" does not count for QMenu, because a "B"
        // follows, while "QTabBar::tab" counts for QTabBar. The multiline option lets ^ and $
        // match at each line of the sheet.
        const QRegularExpression selector(QStringLiteral("(^|[\\s,}])%1([\\s,:{]|$)").arg(widgetClass),
                                          QRegularExpression::MultilineOption);
        EXPECT_TRUE(sheet.contains(selector)) << widgetClass;
    }
}

TEST(RuntimeFiles, ImagesAndReadMeBesideTheProgram) {
    // The macro has to be a string literal set by the build, as QStringLiteral takes nothing else.
    const QString dir = QStringLiteral(TRELVANO_RUNTIME_DIR);
    for (const char* name :
         {"TrelvanoLogo.png", "TrelvanoSplash.png", "trelvanoSoftwareName.png", "close.png"}) {
        const QImage image(dir + "/Resources/Images/" + name);
        EXPECT_FALSE(image.isNull()) << name;
        EXPECT_GE(image.width(), 16) << name;
    }

    QFile readMe(dir + "/Resources/readme_trelvano_ch.txt");
    ASSERT_TRUE(readMe.open(QIODevice::ReadOnly));
    const QByteArray bytes = readMe.readAll();
    // toUnicode() replaces bytes that are not UTF-8 without failing; the state counts them, so a
    // text in another encoding is noticed.
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    EXPECT_EQ(state.invalidChars, 0);
    EXPECT_EQ(bytes.indexOf('\0'), -1);
    EXPECT_TRUE(text.contains(QStringLiteral("Trelvano")));
    // Chinese text found after decoding shows that the bytes really are UTF-8, which the plain
    // Latin name above would not.
    EXPECT_TRUE(text.contains(QStringLiteral("传感器")));
}

}  // namespace
