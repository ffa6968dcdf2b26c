// The About dialog: the software's name, version and release date, the compatible hardware,
// the supported system, the product's web page, a banner and the read-me text beside the
// program. It deletes itself when closed.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class AboutOrquima;
}

class AboutOrquima : public QDialog {
    Q_OBJECT

public:
    AboutOrquima();
    ~AboutOrquima() override;

public slots:
    void onClose();

private:
    std::unique_ptr<Ui::AboutOrquima> ui;
};
