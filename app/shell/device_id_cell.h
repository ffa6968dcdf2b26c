// How the device table draws a device id "<adapter>-<address>": the adapter on one line, the
// address on the next, each cut in its middle when the column is too narrow, so that every id
// is cut the same way and keeps the last bytes of its address, which tell devices apart. The
// item keeps the id as it is.
#pragma once

#include <QStyledItemDelegate>

class DeviceIdCell : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
