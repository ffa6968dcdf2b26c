// The production-test panel: sends the sensor JSON test commands one after the other, judges
// each JSON reply, shows commands, replies and results in a table, writes the production log
// and prints a label for a sensor that passed the product test.
//
// A check passes only when every command of the loaded set got a passing reply in this run; a
// label is printed only for a passed product test whose log was written. Nothing in the program
// creates the panel; a host binds it and hands it its device's notification lines, as it does
// for the command panels.
#pragma once

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "commands/command_panel.h"
#include "commands/production_commands.h"

namespace Ui {
class productwidgetClass;
}

class productwidget : public QWidget {
    Q_OBJECT

public:
    productwidget();
    ~productwidget() override;

    void setBleDevice(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx);

public slots:
    // Sends the typed command; the results of the loaded set are dropped.
    void onClick_PB_tx();
    // Starts the automatic check: one row every 500 ms, the first 500 ms from now.
    void onClick_PB_autoCheck();
    void onClick_PB_stopCheck();
    // Empties the replies and drops every result.
    void onClick_PB_clearCheck();
    // Takes every line that is a JSON reply: shows it and judges the row last sent with it.
    void applyNewStringList(QStringList sl);
    // One step of the automatic check: the next row, or the verdict after the last one.
    void onAutoReqTimer_Timeout();
    void onClick_PB_queryPrepareCmd();
    void onClick_PB_testCmd();
    void onClick_PB_loadPrepareCmds();
    void onClick_PB_unloadPrepareCmd();
    // Writes the production log and, when the product test passed, prints the label.
    void onClick_PB_print();
    // Opens the production-log folder.
    void onClick_PB_Log();

private:
    void loadSet(const std::vector<TestRecord>& set, bool printAfterPass);
    void clearResults();
    void endCheck();
    void fitColumns();
    bool allPassed() const;
    QString logFolder() const;
    void showPrinterStatus(bool connected);

    std::unique_ptr<Ui::productwidgetClass> ui;
    PanelBinding m_binding;
    QString m_namePrefix;
    QTimer m_autoReqTimer;
    int m_currentRow = 0;  // the next row to send; a reply belongs to the row before
    bool m_printAfterPass = false;
    std::vector<TestRecord> m_workingList;
    bool m_productTestPassed = false;  // the last check was a passed product test
};
