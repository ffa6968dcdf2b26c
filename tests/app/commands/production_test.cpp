// The production-test panel against a simulated sensor, its JSON replies coming through the
// real notification path: a passing product test logs and prints its label, a failing or
// incomplete one prints none; the log read back as CSV; the label read back from its PDF.
// The test drives the panel's 500 ms steps itself, each after the reply to the step before.
#include <gtest/gtest.h>
#include <trelvano/ble/sim.h>
#include <trelvano/ble/sim_sensor.h>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "../../sdk/sdk_test_support.h"
#include "commands/label_printer.h"
#include "commands/production_log.h"
#include "commands/productwidget.h"
#include "device_tab_support.h"

namespace trelvano::app::test {
namespace {

namespace sim = ble::sim;
using Rows = std::vector<QStringList>;

// A CSV reader after RFC 4180: quoted cells may hold commas, quotes (doubled) and line breaks.
Rows readCsv(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    Rows rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += c;
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << cell;
            cell.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row << cell;
            rows.push_back(row);
            row.clear();
            cell.clear();
            ++i;
        } else {
            cell += c;
        }
    }
    EXPECT_TRUE(row.isEmpty() && cell.isEmpty() && !quoted) << "the last line ends with CR LF";
    return rows;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString pdfText(const QString& path) {
    QProcess pdftotext;
    // In content order, so that the rule of hyphens is not taken for a word broken at the line end.
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
    EXPECT_TRUE(pdftotext.waitForFinished(60000)) << "pdftotext (poppler-utils) runs";
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

QString pdfPageSize(const QString& path) {
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {path});
    pdfinfo.waitForFinished(60000);
    for (const QString& line : QString::fromUtf8(pdfinfo.readAllStandardOutput()).split('\n')) {
        if (line.startsWith(QLatin1String("Page size:"))) return line.mid(10).trimmed();
    }
    return QString();
}

class ProductionTest : public testing::Test {
protected:
    void SetUp() override {
        sdk::test::freshWorld();
        row_ = connectSensor("Sensor_01");
        tab_ = openTab(row_);
        BleFeatureWidget* host = notifyPanel(*tab_);
        firmware_ = std::dynamic_pointer_cast<sim::SensorFirmware>(
            sim::world().firmware(sdk::test::deviceId("C4:7F:0E:21:5A:01")));
        ASSERT_NE(firmware_, nullptr);

        QDir(logFolder()).removeRecursively();
        savedSource_ = labelPrinterSource();
        labelPrinterSource() = [this] {
            auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(labels_.filePath(QStringLiteral("label_%1.pdf").arg(++printers_)));
            return printer;
        };

        panel_ = std::make_unique<productwidget>();
        panel_->setBleDevice(QRX_SDK_getBleDevs(), row_, sensorServiceIndex(row_), 1);
        QObject::connect(host, &BleFeatureWidget::rxNewFrameList, panel_.get(),
                         &productwidget::applyNewStringList, Qt::QueuedConnection);
        // The test takes the timer's steps.
        panel_->findChild<QTimer*>(QStringLiteral("autoRequestTimer"))->blockSignals(true);
        panel_->resize(1000, 640);
        panel_->show();
    }
    void TearDown() override {
        panel_.reset();
        labelPrinterSource() = savedSource_;
        firmware_->setResponsiveness(sim::Responsiveness::Normal);
    }

    static QString logFolder() {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/ProductionLog");
    }
    static QStringList logs() { return QDir(logFolder()).entryList(QDir::Files, QDir::Name); }
    QStringList labels() const {
        return QDir(labels_.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    }

    // Sets the sensor's fusion mode and lets its reply pass, so that it runs into no JSON reply.
    void setFusionMode(std::uint8_t mode) {
        LineRecorder recorder(notifyPanel(*tab_));
        writeCommand(row_, {0x09, mode});
        EXPECT_TRUE(waitFor([&] { return recorder.lines().contains(QStringLiteral("0a 01 ")); }));
    }

    void click(const char* button) { panel_->findChild<QPushButton*>(QLatin1String(button))->click(); }
    QTableWidget& table() { return *panel_->findChild<QTableWidget*>(QStringLiteral("TW_cmds")); }
    QTableWidgetItem* reply(int row) { return table().item(row, 2); }

    // Auto, then one step per row: the row is sent, the sensor answers unless silent(row) holds,
    // and the panel has taken the reply before the next step; the step after the last row gives
    // the verdict, which the result is.
    std::string runCheck(const std::function<bool(int)>& silent = nullptr) {
        LineRecorder recorder(notifyPanel(*tab_));
        click("PB_autoCheck");
        for (int row = 0; row < table().rowCount(); ++row) {
            const bool answers = !silent || !silent(row);
            firmware_->setResponsiveness(answers ? sim::Responsiveness::Normal
                                                 : sim::Responsiveness::IgnoreCommands);
            const int linesBefore = recorder.lines().size();
            panel_->onAutoReqTimer_Timeout();
            advanceClock(std::chrono::milliseconds(1));
            if (answers) {
                EXPECT_TRUE(waitFor([&] { return recorder.lines().size() > linesBefore; }))
                    << "reply to row " << row;
                QCoreApplication::sendPostedEvents();  // the panel's queued delivery
            }
        }
        firmware_->setResponsiveness(sim::Responsiveness::Normal);
        return sdk::test::captureStdout([&] { panel_->onAutoReqTimer_Timeout(); });
    }

    int row_ = -1;
    std::unique_ptr<BleServiceWidget> tab_;
    std::shared_ptr<sim::SensorFirmware> firmware_;
    QTemporaryDir labels_;
    int printers_ = 0;
    std::function<std::unique_ptr<QPrinter>()> savedSource_;
    std::unique_ptr<productwidget> panel_;
};

TEST_F(ProductionTest, PassedProductTestIsLoggedAndLabelled) {
    click("PB_loadProductCmd");
    ASSERT_EQ(table().rowCount(), static_cast<int>(productTestSet().size()));
    EXPECT_EQ(runCheck(), "Check Pass Status:1");
    for (int row = 0; row < table().rowCount(); ++row) {
        EXPECT_EQ(reply(row)->background().color(), QColor(0, 255, 0)) << reply(row)->text().toStdString();
    }
    EXPECT_TRUE(panel_->findChild<QPushButton*>(QStringLiteral("PB_autoCheck"))->isEnabled());
    EXPECT_FALSE(panel_->findChild<QPushButton*>(QStringLiteral("PB_stopCheck"))->isEnabled());
    EXPECT_EQ(panel_->findChild<QLineEdit*>(QStringLiteral("LE_rx"))->text(),
              R"({"starsp":true,"fusion":"Running"})");

    // The log: row number, command and reply of every row, read back as CSV.
    ASSERT_EQ(logs().size(), 1);
    const QString logName = logs().first();
    EXPECT_TRUE(logName.startsWith(QLatin1String("TrelvanoIMU_Date"))) << logName.toStdString();
    const Rows rows = readCsv(fileBytes(logFolder() + '/' + logName));
    ASSERT_EQ(rows.size(), productTestSet().size());
    for (int row = 0; row < table().rowCount(); ++row) {
        EXPECT_EQ(rows[row],
                  (QStringList{QString::number(row), table().item(row, 1)->text(), reply(row)->text(), ""}));
    }
    EXPECT_EQ(rows[1][2], R"({"starsp":true,"version":"1.1"})");

    // The label, on its 70 x 40 mm page.
    ASSERT_EQ(labels().size(), 1);
    const QString label = labels_.filePath(labels().first());
    QStringList lines = pdfText(label).split('\n', Qt::SkipEmptyParts);
    lines.removeAll(QStringLiteral("\f"));
    ASSERT_EQ(lines.size(), 8) << pdfText(label).toStdString();
    EXPECT_EQ(lines.mid(0, 6),
              (QStringList{"TrelvanoIMU", "----------------------------", "Accelerometer:Pass",
                           "Gyroscope:Pass", "Magnetometer:Pass", "Calibration:Pass"}));
    EXPECT_EQ(lines[6], "Date:" + logName.mid(16, 15));
    EXPECT_EQ(lines[7], "Log File:" + logName);
    EXPECT_EQ(pdfPageSize(label), "198 x 113 pts");  // 70 x 40 mm in whole points
    EXPECT_EQ(panel_->findChild<QLabel*>(QStringLiteral("LBL_printerStatus"))->text(), "打印机已连接");

    // Print again: a new log beside the first, a second label.
    click("PB_print");
    EXPECT_EQ(logs().size(), 2);
    EXPECT_EQ(labels().size(), 2);

    // Cleared, the results are gone: a log, no label.
    click("PB_clearCheck");
    EXPECT_EQ(reply(0), nullptr);
    click("PB_print");
    EXPECT_EQ(logs().size(), 3);
    EXPECT_EQ(labels().size(), 2);
}

// Every way a product test can fall short prints no label; a log is still written on request.
TEST_F(ProductionTest, FailedOrIncompleteProductTestPrintsNoLabel) {
    const int fusionModeRow = 3;
    const int selfTestRow = 15;
    struct FailCase {
        const char* name;
        std::function<void()> setUp;
        std::function<bool(int)> silent;
        std::vector<int> redRows;
        std::vector<int> missingRows;
    };
    const FailCase cases[] = {
        {"six-axis sensor", [&] { setFusionMode(1); }, nullptr, {fusionModeRow}, {}},
        {"self-test without reply",
         [&] { setFusionMode(2); },
         [&](int row) { return row == selfTestRow; },
         {},
         {selfTestRow}},
        {"no reply at all", nullptr, [](int) { return true; }, {}, {}},
    };
    click("PB_loadProductCmd");
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setUp) c.setUp();
        EXPECT_EQ(runCheck(c.silent), "Check Pass Status:0");
        for (int row : c.redRows) EXPECT_EQ(reply(row)->background().color(), QColor(255, 0, 0));
        for (int row : c.missingRows) EXPECT_EQ(reply(row), nullptr);
        EXPECT_TRUE(labels().isEmpty());
    }
    EXPECT_TRUE(logs().isEmpty());
    click("PB_print");
    EXPECT_EQ(logs().size(), 1);
    EXPECT_TRUE(labels().isEmpty());
}

// After a typed command the loaded set's results are gone: a check then tests nothing, which is
// no pass, even though the sensor answers every row.
TEST_F(ProductionTest, CheckAfterATypedCommandIsNoPass) {
    click("PB_loadProductCmd");
    click("PB_tx");
    advanceClock(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitFor([&] {
        return panel_->findChild<QLineEdit*>(QStringLiteral("LE_rx"))->text() ==
               R"({"starsp":true,"sn":"14035a01"})";
    }));
    EXPECT_EQ(runCheck(), "Check Pass Status:0");
    EXPECT_TRUE(labels().isEmpty());
}

TEST_F(ProductionTest, StoppedCheckIsNoPass) {
    click("PB_loadProductCmd");
    click("PB_autoCheck");
    panel_->onAutoReqTimer_Timeout();
    click("PB_stopCheck");
    EXPECT_TRUE(panel_->findChild<QPushButton*>(QStringLiteral("PB_autoCheck"))->isEnabled());
    click("PB_print");
    EXPECT_EQ(logs().size(), 1);
    EXPECT_TRUE(labels().isEmpty());
}

TEST(ProductionLog, QuotesCellsAndNeverReplacesALog) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("ProductionLog"));
    const QVector<QStringList> first = {{"0", R"({"stacmd":"nop"})", R"({"starsp":true,"a":[1,2]})"},
                                        {"1", "plain", ""},
                                        {"2", "line\r\nbreak", "say \"hi\""}};
    const QString name = writeProductionLog(folder, "P_Date20240318_101500", productionLogCsv(first));
    EXPECT_EQ(name, "P_Date20240318_101500.csv");
    EXPECT_EQ(fileBytes(folder + "/" + name).split('\n')[1], "1,plain,,\r");
    // A second log in the same second.
    const QString second = writeProductionLog(folder, "P_Date20240318_101500", productionLogCsv({{"x"}}));
    EXPECT_EQ(second, "P_Date20240318_101500_2.csv");

    const Rows rows = readCsv(fileBytes(folder + "/" + name));
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rows[i], first[i] + QStringList{""});
    EXPECT_EQ(readCsv(fileBytes(folder + "/" + second)), Rows{(QStringList{"x", ""})});

    // A file where the folder should be: nothing is written.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_EQ(writeProductionLog(blocker.fileName(), "P", "x"), "");
}

TEST(LabelPrinter, FoundByQueueNameDescriptionOrModel) {
    struct Case {
        const char* name;
        const char* description;
        const char* model;
        bool label;
    };
    const Case cases[] = {
        {"Gprinter_GP-1524T", "", "", true},
        {"office", "Gprinter GP-1524T", "", true},
        {"office", "Label printer", "Gprinter GP-1524T, 203 dpi", true},
        {"gprinter-gp1524t", "", "", true},
        {"Gprinter_GP-1524", "Gprinter", "Gprinter GP-1324D", false},
        {"PDF", "Print to file", "Generic PDF", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(namesLabelPrinter(c.name, c.description, c.model), c.label) << c.name << " / " << c.model;
    }
}

// Without the label printer (there is no print server here) a passed test is logged, and no label
// and no message come.
TEST_F(ProductionTest, MissingPrinterPrintsNothingAndSaysNothing) {
    labelPrinterSource() = savedSource_;
    if (labelPrinterSource()() != nullptr) GTEST_SKIP() << "a label printer is installed";
    panel_ = std::make_unique<productwidget>();
    EXPECT_EQ(panel_->findChild<QLabel*>(QStringLiteral("LBL_printerStatus"))->text(), "打印机未连接");
    panel_->setBleDevice(QRX_SDK_getBleDevs(), row_, sensorServiceIndex(row_), 1);
    QObject::connect(notifyPanel(*tab_), &BleFeatureWidget::rxNewFrameList, panel_.get(),
                     &productwidget::applyNewStringList, Qt::QueuedConnection);
    panel_->findChild<QTimer*>(QStringLiteral("autoRequestTimer"))->blockSignals(true);

    click("PB_loadProductCmd");
    EXPECT_EQ(runCheck(), "Check Pass Status:1");
    EXPECT_EQ(logs().size(), 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace trelvano::app::test
