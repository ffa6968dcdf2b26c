/*
 * Runs a list of JSON commands against the sensor, one per timer tick, marks each row by its
 * reply, and writes a log and a label at the end. loadSet fills the table and m_workingList with
 * the same rows; onClick_PB_autoCheck then starts the timer, whose ticks send the commands and
 * finally call endCheck. Replies arrive separately through applyNewStringList and are tied to a
 * row by m_currentRow alone. A label needs a passed product test, a written log and a printer that
 * can be found. A set and a device binding must be in place before a check.
 */
#include "commands/productwidget.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QTableWidgetItem>
#include <cstdio>

#include "commands/label_printer.h"
#include "commands/production_log.h"
#include "support/open_folder.h"
#include "ui_productwidget.h"

namespace {

constexpr int kAutoRequestMs = 500;
constexpr int kCommandColumn = 1;
constexpr int kReplyColumn = 2;
const QColor kPassColour(0, 255, 0);
const QColor kFailColour(255, 0, 0);
const char* const kNamePrefix = "TrelvanoIMU";

}  // namespace

productwidget::productwidget()
    : ui(std::make_unique<Ui::productwidgetClass>()), m_namePrefix(kNamePrefix), m_autoReqTimer(this) {
    ui->setupUi(this);
    styleButtons(this);
    m_autoReqTimer.setObjectName(QStringLiteral("autoRequestTimer"));
    connect(ui->PB_tx, &QPushButton::clicked, this, &productwidget::onClick_PB_tx);
    connect(ui->PB_autoCheck, &QPushButton::clicked, this, &productwidget::onClick_PB_autoCheck);
    connect(ui->PB_stopCheck, &QPushButton::clicked, this, &productwidget::onClick_PB_stopCheck);
    connect(ui->PB_clearCheck, &QPushButton::clicked, this, &productwidget::onClick_PB_clearCheck);
    connect(&m_autoReqTimer, &QTimer::timeout, this, &productwidget::onAutoReqTimer_Timeout);
    connect(ui->PB_queryPrepareCmd, &QPushButton::clicked, this, &productwidget::onClick_PB_queryPrepareCmd);
    connect(ui->PB_loadProductCmd, &QPushButton::clicked, this, &productwidget::onClick_PB_testCmd);
    connect(ui->PB_loadPrepareCmd, &QPushButton::clicked, this, &productwidget::onClick_PB_loadPrepareCmds);
    connect(ui->PB_unloadPrepareCmd, &QPushButton::clicked, this,
            &productwidget::onClick_PB_unloadPrepareCmd);
    connect(ui->PB_print, &QPushButton::clicked, this, &productwidget::onClick_PB_print);
    connect(ui->PB_Log, &QPushButton::clicked, this, &productwidget::onClick_PB_Log);
    // Opens the printer just to learn whether it is there; the temporary is released at the end of
    // the statement.
    showPrinterStatus(labelPrinterSource()() != nullptr);
    fitColumns();
}

productwidget::~productwidget() = default;

void productwidget::setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx) {
    bindPanel(m_binding, devs, devIdx, uuidIdx, featureIdx, "productwidget DevHandle: 0x");
}

void productwidget::onClick_PB_tx() {
    // With the list empty, the reply to a hand-typed command matches no row and appears in LE_rx
    // only. The table keeps its rows, but a check over them cannot pass until a set is loaded
    // again.
    m_workingList.clear();
    m_productTestPassed = false;
    sendText(m_binding, ui->LE_cmd->text());
}

void productwidget::loadSet(const std::vector<TestRecord>& set, bool printAfterPass) {
    QTableWidget* table = ui->TW_cmds;
    table->setRowCount(0);
    // A copy, because the sets are shared constants and passed is written per run. Index n here
    // and table row n must stay the same command.
    m_workingList = set;
    for (int row = 0; row < static_cast<int>(set.size()); ++row) {
        table->insertRow(row);
        table->setItem(row, 0, new QTableWidgetItem(QString::number(row)));
        table->setItem(row, kCommandColumn, new QTableWidgetItem(QString::fromStdString(set[row].command)));
    }
    m_printAfterPass = printAfterPass;
    m_productTestPassed = false;
}

void productwidget::onClick_PB_queryPrepareCmd() { loadSet(queryPrepareSet(), false); }
void productwidget::onClick_PB_loadPrepareCmds() { loadSet(loadPrepareSet(), false); }
void productwidget::onClick_PB_unloadPrepareCmd() { loadSet(unloadPrepareSet(), false); }
void productwidget::onClick_PB_testCmd() { loadSet(productTestSet(), true); }

// A command whose reply does not come in this run counts as failed.
void productwidget::clearResults() {
    QTableWidget* table = ui->TW_cmds;
    // takeItem removes the item from the table and passes ownership on, so it is deleted here; for
    // an empty cell it returns null, which delete accepts.
    for (int row = 0; row < table->rowCount(); ++row) delete table->takeItem(row, kReplyColumn);
    for (TestRecord& record : m_workingList) record.passed = false;
    m_productTestPassed = false;
}

void productwidget::onClick_PB_clearCheck() { clearResults(); }

void productwidget::onClick_PB_autoCheck() {
    clearResults();
    if (ui->TW_cmds->rowCount() == 0) return;
    m_currentRow = 0;
    // The first command goes out after 500 ms, not at once. Four rows are sent at 500, 1000, 1500
    // and 2000 ms and the check ends at 2500 ms, which leaves the last reply one interval to
    // arrive.
    m_autoReqTimer.start(kAutoRequestMs);
    ui->PB_autoCheck->setEnabled(false);
    ui->PB_stopCheck->setEnabled(true);
}

void productwidget::onClick_PB_stopCheck() {
    if (!m_autoReqTimer.isActive()) return;
    m_autoReqTimer.stop();
    ui->PB_autoCheck->setEnabled(true);
    ui->PB_stopCheck->setEnabled(false);
}

void productwidget::onAutoReqTimer_Timeout() {
    // Keeps a call made after the check was stopped from sending another command.
    if (!m_autoReqTimer.isActive()) return;
    QTableWidget* table = ui->TW_cmds;
    if (m_currentRow < table->rowCount()) {
        const QTableWidgetItem* command = table->item(m_currentRow, kCommandColumn);
        sendText(m_binding, command != nullptr ? command->text() : QString());
        // From here on m_currentRow is the next row to send, and the row waiting for a reply is
        // m_currentRow - 1.
        ++m_currentRow;
        return;
    }
    endCheck();
}

// The tick after the last row (or after the rows of a set loaded during the check).
void productwidget::endCheck() {
    m_autoReqTimer.stop();
    ui->PB_autoCheck->setEnabled(true);
    ui->PB_stopCheck->setEnabled(false);
    const bool passed = allPassed();
    std::printf("Check Pass Status:%d", passed ? 1 : 0);
    // The text has no line break, so without the flush it could stay in the output buffer.
    std::fflush(stdout);
    // The preparation sets are loaded with m_printAfterPass off, so a pass of theirs prints no
    // label.
    m_productTestPassed = passed && m_printAfterPass;
    if (m_productTestPassed) onClick_PB_print();
    fitColumns();
}

// Row numbers and commands as wide as they are, the replies in the rest.
void productwidget::fitColumns() {
    QHeaderView* header = ui->TW_cmds->horizontalHeader();
    // This call sets the mode of all columns, so it has to come before the two exceptions.
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(kCommandColumn, QHeaderView::ResizeToContents);
}

// An empty list has tested nothing.
bool productwidget::allPassed() const {
    if (m_workingList.empty()) return false;
    for (const TestRecord& record : m_workingList) {
        if (!record.passed) return false;
    }
    return true;
}

void productwidget::applyNewStringList(QStringList sl) {
    for (const QString& line : sl) {
        QString text;
        if (!jsonReplyText(line, &text)) continue;
        ui->LE_rx->setText(text);
        // A reply names no row, so it is credited to the command sent last. After the check has
        // ended that is still the last row.
        const int row = m_currentRow - 1;
        // Row is -1 between the start of a check and its first command, and the list may have been
        // emptied or replaced by a shorter one.
        if (row < 0 || row >= static_cast<int>(m_workingList.size())) continue;
        TestRecord& record = m_workingList[row];
        // A second reply for the same row replaces the first verdict, in either direction.
        record.passed = replyPasses(record, text);
        auto* cell = new QTableWidgetItem(text);
        cell->setBackground(record.passed ? kPassColour : kFailColour);
        // The table takes ownership of the cell and deletes the one it replaces.
        ui->TW_cmds->setItem(row, kReplyColumn, cell);
    }
}

QString productwidget::logFolder() const {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/ProductionLog");
}

void productwidget::onClick_PB_print() {
    QVector<QStringList> rows;
    const QTableWidget* table = ui->TW_cmds;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem* item = table->item(row, column);
            // A row without a reply has no item there; the empty text keeps the log's columns
            // aligned.
            cells << (item != nullptr ? item->text() : QString());
        }
        rows << cells;
    }
    // Taken once, so the date on the label and the one in the log's name agree.
    const QDateTime now = QDateTime::currentDateTime();
    const QString logName = writeProductionLog(
        logFolder(), m_namePrefix + QStringLiteral("_Date") + now.toString(QStringLiteral("yyyyMMdd_HHmmss")),
        productionLogCsv(rows));
    // The log is written on each call, also for a failed or unfinished test; the conditions below
    // hold back the label alone.
    if (logName.isEmpty())
        std::printf("Production log not written in %s\r\n", logFolder().toUtf8().constData());

    // A late reply may have failed a row since the check ended.
    if (!m_productTestPassed || !allPassed() || logName.isEmpty()) return;
    // Looked up again for each label, so a printer connected since the panel was built is found
    // and the status shown is brought up to date.
    const std::unique_ptr<QPrinter> printer = labelPrinterSource()();
    showPrinterStatus(printer != nullptr);
    if (printer == nullptr) return;
    printLabel(*printer, labelText(m_namePrefix, now, logName));
}

void productwidget::onClick_PB_Log() {
    // The folder may not exist before the first log is written, so it is created before it is
    // opened.
    QDir().mkpath(logFolder());
    openFolder(logFolder());
}

void productwidget::showPrinterStatus(bool connected) {
    // Shows the result of the latest lookup, made at construction or before a label; the printer
    // is not watched in between.
    ui->LBL_printerStatus->setText(connected ? QStringLiteral("打印机已连接")
                                             : QStringLiteral("打印机未连接"));
    ui->LBL_printerStatus->setStyleSheet(connected ? QStringLiteral("background-color: rgb( 0,255, 0);")
                                                   : QStringLiteral("background-color: rgb(255, 0, 0);"));
}
