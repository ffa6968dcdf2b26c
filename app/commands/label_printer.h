// The production label: its text, its 70 x 40 mm page and the label printer, which the print
// system (CUPS) offers by queue name, description or make and model.
#pragma once

#include <QDateTime>
#include <QPrinter>
#include <QString>
#include <functional>
#include <memory>

// The label printer's name.
extern const char* const kLabelPrinterName;

// Whether a printer of the print system, by its queue name, description or make and model, is
// the label printer. Queue names hold no blanks, so letters and digits are compared, in any case.
bool namesLabelPrinter(const QString& name, const QString& description, const QString& makeAndModel);

// Where labels go: by default the label printer found through the print system, null when it is
// missing. Tests replace it, for example with a printer that writes PDF files.
std::function<std::unique_ptr<QPrinter>()>& labelPrinterSource();

// Eight lines: the prefix, a rule, the four test results, the date and the log file's name.
QString labelText(const QString& namePrefix, const QDateTime& when, const QString& logFileName);

// Prints text on one 70 x 40 mm portrait label without margins, in a 10 px font with a 5 mm
// document margin. The printer prints at screen resolution, as the label's layout assumes.
void printLabel(QPrinter& printer, const QString& text);
