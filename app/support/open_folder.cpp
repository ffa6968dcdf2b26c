/*
 * Passes a local path to the desktop as a file URL, so a '#' or '%' in it stays part of the path.
 */
#include "support/open_folder.h"

#include <QDesktopServices>
#include <QUrl>

void openFolder(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
