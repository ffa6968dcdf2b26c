#include "support/chinese_fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace {

// Proportional fonts known to look right in the forms, best first; the set-up installs the
// first of them.
const char* const kPreferredFamilies[] = {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Source Han Sans SC",
                                          "WenQuanYi Zen Hei", "Droid Sans Fallback"};

QString installedChineseFamily() {
    const QStringList chinese = QFontDatabase().families(QFontDatabase::SimplifiedChinese);
    for (const char* family : kPreferredFamilies) {
        if (chinese.contains(QLatin1String(family))) return QLatin1String(family);
    }
    return chinese.isEmpty() ? QString() : chinese.first();
}

}  // namespace

void substituteChineseFonts() {
    const QString family = installedChineseFamily();
    if (family.isEmpty()) return;
    for (const char* windowsFamily : {"Microsoft YaHei", "Microsoft YaHei UI"}) {
        QFont::insertSubstitution(QLatin1String(windowsFamily), family);
    }
}
