/*
 * Fills the form once, in the constructor, from the software's version texts, fixed strings and
 * files below g_appDir. That path must therefore be set before a dialog is created.
 */
#include "shell/about_orquima.h"

#include <QFile>
#include <QIcon>
#include <QPixmap>

#include "shell/software_info.h"
#include "support/app_globals.h"
#include "ui_aboutorquima.h"
#include "views/style_strings.h"

namespace {

const char* const kProductPageLink = "<a href=\"https://www.trelvano.com\">www.trelvano.com</a>";

}  // namespace

AboutOrquima::AboutOrquima() : QDialog(nullptr), ui(std::make_unique<Ui::AboutOrquima>()) {
    ui->setupUi(this);
    ui->about_closeBtn->setStyleSheet(g_styleButtonLight);
    // Closing deletes the object, so it must be created with new, and no pointer to it may be used
    // after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    ui->LBL_Version->setText(QString::fromStdString(getSoftwareVersion()));
    ui->LBL_releaseDate->setText(getReleaseDate());
    setWindowTitle(tr("About ") + QStringLiteral("Trelvano BLE"));
    setWindowIcon(QIcon(g_appDir + QStringLiteral("/Resources/Images/TrelvanoLogo.png")));
    ui->LBL_fullName->setText(QStringLiteral("Trelvano"));
    ui->LBL_compatibleHw->setText(QStringLiteral("TX3310"));
    ui->LBL_OfficialWebsite->setText(QLatin1String(kProductPageLink));
    ui->label->setPixmap(QPixmap(g_appDir + QStringLiteral("/Resources/Images/trelvanoSoftwareName.png")));

    QFile readMe(g_appDir + QStringLiteral("/Resources/readme_trelvano_ch.txt"));
    // When the file does not open, the text box keeps what the form gave it.
    if (readMe.open(QIODevice::ReadOnly)) {
        const QByteArray text = readMe.readAll();
        // The text ends at its first NUL; rich text is shown formatted, anything else as is.
        ui->showTextEdit->setText(tr(text.constData()));
    }
}

// Defined here because the unique_ptr needs the complete Ui::AboutOrquima to delete it, and the
// header only declares that class.
AboutOrquima::~AboutOrquima() = default;

void AboutOrquima::onClose() { close(); }
