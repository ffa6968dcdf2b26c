/*
 * Builds the version, title and release date texts from the constants below, so a new release
 * changes only these numbers.
 */
#include "shell/software_info.h"

#include <QCoreApplication>

namespace {

constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 1;
constexpr int kVersionPatch = 9;

constexpr int kReleaseYear = 2026;
constexpr int kReleaseMonth = 11;
constexpr int kReleaseDay = 9;

}  // namespace

std::string getSoftwareVersion() {
    return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
           std::to_string(kVersionPatch);
}

std::string getSoftwareTitle() { return "Trelvano BLE " + getSoftwareVersion(); }

// Numbers are not padded, so day 9 reads "9", not "09". The separator can be translated; the order
// year, month, day is fixed.
QString getReleaseDate() {
    const QString separator = QCoreApplication::translate("ReleaseDate", "/");
    return QString::number(kReleaseYear) + separator + QString::number(kReleaseMonth) + separator +
           QString::number(kReleaseDay);
}
