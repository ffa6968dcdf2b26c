#include "shell/device_id_cell.h"

void DeviceIdCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const int dash = option->text.indexOf(QLatin1Char('-'));
    if (dash >= 0) option->text.insert(dash + 1, QChar::LineSeparator);
    option->features &= ~QStyleOptionViewItem::WrapText;
    option->textElideMode = Qt::ElideMiddle;
}
