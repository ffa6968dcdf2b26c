/*
 * Finds the label printer among the installed ones, composes the label text and prints it as a
 * one-page layout. Callers get a printer through labelPrinterSource, check it for null and hand it
 * to printLabel together with the result of labelText.
 */
#include "commands/label_printer.h"

#include <QFont>
#include <QPageSize>
#include <QPrinterInfo>
#include <QTextDocument>

const char* const kLabelPrinterName = "Gprinter GP-1524T";

namespace {

constexpr double kLabelWidthMm = 70;
constexpr double kLabelHeightMm = 40;
constexpr int kLabelFontPixels = 10;
// 5 mm / 25.4 mm per inch * 72 points per inch = 14.173 points.
constexpr double kLabelMarginPoints = 14.173228346456694;  // 5 mm

// Letters and digits only, in lower case: "Gprinter GP-1524T" may stand as the queue
// "Gprinter_GP-1524T" or "GprinterGP1524T".
QString comparable(const QString& text) {
    QString letters;
    for (const QChar c : text) {
        // "Gprinter GP-1524T" becomes "gprintergp1524t", the same as both queue spellings above.
        if (c.isLetterOrNumber()) letters += c.toLower();
    }
    return letters;
}

QPrinterInfo findLabelPrinter() {
    // The first match wins, so with two such printers the order of the system's list decides.
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
        if (namesLabelPrinter(info.printerName(), info.description(), info.makeAndModel())) return info;
    }
    return QPrinterInfo();
}

std::unique_ptr<QPrinter> openLabelPrinter() {
    const QPrinterInfo info = findLabelPrinter();
    if (info.isNull()) return nullptr;
    auto printer = std::make_unique<QPrinter>(info, QPrinter::ScreenResolution);
    printer->setOutputFormat(QPrinter::NativeFormat);
    return printer;
}

}  // namespace

bool namesLabelPrinter(const QString& name, const QString& description, const QString& makeAndModel) {
    const QString wanted = comparable(QLatin1String(kLabelPrinterName));
    // Queue name and description must match as a whole, while make and model may carry more text
    // around the name.
    return comparable(name) == wanted || comparable(description) == wanted ||
           comparable(makeAndModel).contains(wanted);
}

std::function<std::unique_ptr<QPrinter>()>& labelPrinterSource() {
    // Built on the first call and returned by reference, so an assignment through it changes the
    // printer source for later callers.
    static std::function<std::unique_ptr<QPrinter>()> source = openLabelPrinter;
    return source;
}

QString labelText(const QString& namePrefix, const QDateTime& when, const QString& logFileName) {
    return namePrefix +
           QStringLiteral(
               "\n----------------------------\nAccelerometer:Pass\nGyroscope:Pass\nMagnetometer:Pass\n"
               "Calibration:Pass\nDate:") +
           when.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral("\nLog File:") + logFileName;
}

void printLabel(QPrinter& printer, const QString& text) {
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageSize(QPageSize(QSizeF(kLabelWidthMm, kLabelHeightMm), QPageSize::Millimeter,
                                  QStringLiteral("Label 70 x 40 mm"), QPageSize::ExactMatch));
    // Full page mode is set before the margins: in standard mode Qt can refuse margins below the
    // printer's own minimum, and zero usually is.
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);

    QTextDocument document;
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(kLabelFontPixels);
    document.setDefaultFont(font);
    document.setPlainText(text);
    // A document with a page size of its own is printed as laid out. Without one,
    // QTextDocument::print would paginate a copy with its own margins and a page number. The
    // rectangle is read after the page setup above, on which it depends.
    document.setPageSize(printer.pageRect(QPrinter::DevicePixel).size());
    document.setDocumentMargin(kLabelMarginPoints);
    document.print(&printer);
}
