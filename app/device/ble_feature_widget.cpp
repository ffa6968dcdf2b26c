/*
 * Shows one characteristic of a Bluetooth LE device and, once subscribed, passes its notifications
 * on to the command and data panels. setFeature binds the widget, closes off the operations the
 * characteristic lacks and, for 0x000B, subscribes at once; for others a click on PB_notify does
 * it. Subscribing registers the callback, builds and connects the panels, then starts the timer
 * and the pump, in that order. Each timer tick takes the gathered lines from the pump and emits
 * them as one list, queued to the main window, if there is one, and to every panel. Reads and
 * writes use the stored indexes, so setFeature has to come first.
 */
#include "device/ble_feature_widget.h"

#include <trelvano/pointer_text.h>

#include <QApplication>
#include <QClipboard>
#include <QSpacerItem>
#include <cstdio>
#include <initializer_list>

#include "commands/fusionalgwidget.h"
#include "commands/ledblinkwidget.h"
#include "commands/magcaliwidget.h"
#include "commands/poweroffwidget.h"
#include "commands/reqfwwidget.h"
#include "commands/startrecordwidget.h"
#include "commands/stoprecordwidget.h"
#include "commands/stoprttrans.h"
#include "commands/stopuploadrecordwidget.h"
#include "frames/parsertframe.h"
#include "frames/uploadrecordwidget.h"
#include "support/global_context.h"
#include "support/hex_text.h"
#include "support/notify_maps.h"
#include "ui_BleFeatureWidget.h"
#include "views/sensor3dwidget.h"
#include "views/style_strings.h"

namespace {

// Lines gathered within one 50 ms period travel in the same list, so at most about 20 lists a
// second are emitted, however fast notifications arrive.
constexpr int kPumpTimerMs = 50;
constexpr int kReadCapacity = 512;
constexpr unsigned kHexWriteCapacity = 512;
constexpr std::uint16_t kNotifyCharacteristic = 0x000B;
const QString kNotSupported = QStringLiteral("Not Support");
// The 3D view takes its full size where the window has room and narrows beside the panels of a
// small screen.
constexpr QSize kView3dSize(400, 300);
constexpr QSize kView3dMinimumSize(120, 120);

void disableAll(std::initializer_list<QWidget*> controls) {
    for (QWidget* control : controls) {
        control->setEnabled(false);
    }
}

void hideAll(std::initializer_list<QWidget*> controls) {
    for (QWidget* control : controls) {
        control->hide();
    }
}

// No padding to four digits: 0x2A37 gives "0x2A37", but 0x000B gives "0xB". The prefix is added
// after toUpper so that its x stays small.
QString uuidTitle(std::uint16_t uuid) { return QStringLiteral("0x") + QString::number(uuid, 16).toUpper(); }

}  // namespace

BleFeatureWidget::BleFeatureWidget(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::BleFeatureWidget>()) {
    ui->setupUi(this);
    for (QPushButton* button : {ui->PB_read, ui->PB_copyAsString, ui->PB_copyAsHex, ui->PB_pasteAsString,
                                ui->PB_pasteAsHex, ui->PB_write, ui->PB_writeHex, ui->PB_notify}) {
        button->setStyleSheet(g_styleButtonLight);
    }
    connect(ui->PB_read, &QPushButton::clicked, this, &BleFeatureWidget::onClick_PB_read);
    connect(ui->PB_write, &QPushButton::clicked, this, &BleFeatureWidget::onClick_PB_write);
    connect(ui->PB_copyAsHex, &QPushButton::clicked, this, &BleFeatureWidget::onClick_PB_copyAsHex);
    connect(ui->PB_copyAsString, &QPushButton::clicked, this, &BleFeatureWidget::onClick_PB_copyAsString);
    connect(ui->PB_writeHex, &QPushButton::clicked, this, &BleFeatureWidget::onClick_PB_writeHex);
    connect(ui->PB_notify, &QPushButton::clicked, this, &BleFeatureWidget::onClick_PB_notify);
    connect(ui->PB_pasteAsHex, &QPushButton::clicked, this, &BleFeatureWidget::onClick_PB_pasteAsHex);
    connect(ui->PB_pasteAsString, &QPushButton::clicked, this, &BleFeatureWidget::onClick_PB_pasteAsString);
    // Both stay hidden until a subscription succeeds, since hostPanels fills them only then.
    ui->tabWidget->hide();
    ui->GBX_3d->hide();
}

// addTab made the panels children of the tab widget; deleting them here first takes them out of
// it, so the base class destructor does not delete them again. Without a subscription the pointers
// are null and the deletes do nothing. The 3D view is not in the list because it is a child of
// this widget and goes with it.
BleFeatureWidget::~BleFeatureWidget() {
    delete m_reqfw;
    delete m_ledblink;
    delete m_poweroff;
    delete m_magcali;
    delete m_fusionalg;
    delete m_startrecord;
    delete m_stoprecord;
    delete m_uploadrecord;
    delete m_stopuploadrecord;
    delete m_parsertframe;
    delete m_stoprttrans;
    std::printf("%s\r\n", "BleFeatureWidget::~BleFeatureWidget");
    // Timeouts come through the GUI thread's event loop, which these deletes do not enter, so no
    // tick reaches the deleted panels before the timer stops.
    m_pumpTimer.stop();
    std::printf("mt quiting\r\n");
    m_pump.stopPumping();
    std::printf("mt quit\r\n");
}

void BleFeatureWidget::setFeature(BLEDevices_TypeDef* devs, int devIdx, int uuidIdx, int featureIdx) {
    m_devs = devs;
    m_devIdx = devIdx;
    m_uuidIdx = uuidIdx;
    m_featureIdx = featureIdx;
    // The record is a copy, so later changes in devs do not show in it. The array itself is used
    // again when the panels are bound, which may be as late as a click on PB_notify, so it has to
    // stay valid until then.
    m_record = devs[devIdx];

    const BLEService_TypeDef& service = m_record.services[uuidIdx];
    const std::uint16_t featureId = service.charUuids[featureIdx];
    const BLECharProps_TypeDef props = service.charProps[featureIdx];
    ui->LBL_featureID->setText(uuidTitle(featureId));
    std::printf("BleFeatureWidget DevHandle: 0x%s  featureID: %x\r\n",
                trelvano::pointerText(m_record.devHandle).c_str(), featureId);

    // The three properties are tested independently: a characteristic that can only notify loses
    // its read and write rows and keeps the notify row.
    if (!props.read) {
        ui->LE_read->setText(kNotSupported);
        ui->LE_readHex->setText(kNotSupported);
        disableAll({ui->LE_read, ui->LE_readHex, ui->PB_read, ui->PB_copyAsString, ui->PB_copyAsHex});
        hideAll({ui->LBL_readString, ui->LE_read, ui->PB_copyAsString, ui->LBL_readHex, ui->LE_readHex,
                 ui->PB_copyAsHex, ui->PB_read});
    }
    if (!props.write) {
        ui->LE_write->setText(kNotSupported);
        ui->LE_writeHex->setText(kNotSupported);
        disableAll({ui->LE_write, ui->LE_writeHex, ui->PB_write, ui->PB_writeHex, ui->PB_pasteAsString,
                    ui->PB_pasteAsHex});
        hideAll({ui->LBL_writeString, ui->LE_write, ui->PB_pasteAsString, ui->PB_write, ui->LBL_writeHex,
                 ui->LE_writeHex, ui->PB_pasteAsHex, ui->PB_writeHex});
    }
    if (!props.notify) {
        ui->LE_notify->setText(kNotSupported);
        disableAll({ui->LE_notify, ui->PB_notify});
        hideAll({ui->LBL_notify, ui->LE_notify, ui->PB_notify, ui->tabWidget, ui->GBX_3d});
    } else if (featureId == kNotifyCharacteristic) {
        // Takes the same path as a click, so the indexes and the record must already be stored,
        // and setName must already have been called.
        onClick_PB_notify();
    }
}

void BleFeatureWidget::onClick_PB_read() {
    std::uint8_t buffer[kReadCapacity] = {};
    int length = 0;
    QRX_SDK_getBleReadResult(m_devIdx, m_uuidIdx, m_featureIdx, buffer, &length);
    // Keeps the length within the buffer: 600 becomes 512 and -1 becomes 0. A negative length
    // would make fromLocal8Bit read up to the first zero byte instead.
    length = qBound(0, length, kReadCapacity);
    ui->LE_read->setText(QString::fromLocal8Bit(reinterpret_cast<const char*>(buffer), length));
    ui->LE_readHex->setText(hexText(buffer, static_cast<std::size_t>(length)));
}

void BleFeatureWidget::onClick_PB_write() {
    // The named array keeps constData valid during the call. Its size leaves out the terminating
    // NUL, so an empty field asks for a write of 0 bytes.
    const QByteArray bytes = ui->LE_write->text().toLocal8Bit();
    QRX_SDK_getBleWriteResult(m_devIdx, m_uuidIdx, m_featureIdx,
                              reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size());
}

void BleFeatureWidget::onClick_PB_writeHex() {
    std::uint8_t buffer[kHexWriteCapacity] = {};
    unsigned count = 0;
    hexStringToBytes(ui->LE_writeHex->text(), buffer, kHexWriteCapacity, &count);
    // Only the converted bytes are sent, not the whole 512-byte buffer.
    QRX_SDK_getBleWriteResult(m_devIdx, m_uuidIdx, m_featureIdx, buffer, static_cast<int>(count));
}

void BleFeatureWidget::onClick_PB_notify() {
    // Any result but 0 leaves everything as it was, with the button still enabled, so the operator
    // can try again.
    if (QRX_SDK_registBleNotify(m_devIdx, m_uuidIdx, m_featureIdx, FunNotifyReadCallBack) != 0) {
        return;
    }
    std::printf("regist notify callback: 0x%s   g_devIdx:%d  g_uuidIdx:%d  g_featureIdx:%d\r\n",
                trelvano::pointerText(reinterpret_cast<const void*>(&FunNotifyReadCallBack)).c_str(),
                m_devIdx, m_uuidIdx, m_featureIdx);
    // Keeps a further click from hosting a second set of panels and connecting the timer twice,
    // which would emit from two calls per tick.
    ui->PB_notify->setEnabled(false);
    ui->tabWidget->show();
    ui->tabWidget->setStyleSheet(g_styleTabBar);
    // The panels are built and connected before the timer and the pump start, so the first lines
    // already find their receivers.
    hostPanels();
    connect(&m_pumpTimer, &QTimer::timeout, this, &BleFeatureWidget::onTimerCheckStandardStatus);
    m_pumpTimer.start(kPumpTimerMs);
    m_pump.startPumping(m_record.devHandle);
}

// Creates one panel, puts it in a tab and binds it. The panel starts without a parent; addTab
// gives it one. The definition can stay in this source file because hostPanels is its only user.
template <typename Panel>
Panel* BleFeatureWidget::hostPanel(const char* objectName, const QString& title) {
    auto* panel = new Panel();
    panel->setObjectName(QLatin1String(objectName));
    ui->tabWidget->addTab(panel, QString());
    ui->tabWidget->setTabText(ui->tabWidget->indexOf(panel), title);
    panel->setBleDevice(m_devs, m_devIdx, m_uuidIdx, m_featureIdx);
    return panel;
}

// The command and data panels as tabs in the sensor's command order, each fed every line of the
// pump, and the 3D view beside them, which the data panels turn.
void BleFeatureWidget::hostPanels() {
    m_reqfw = hostPanel<reqfwwidget>("reqfwwidget_instance", QStringLiteral("固件信息"));
    m_ledblink = hostPanel<ledblinkwidget>("ledblinkwidget_instance", tr("LED"));
    m_poweroff = hostPanel<poweroffwidget>("poweroffwidget_instance", QStringLiteral("关机重启"));
    m_magcali = hostPanel<magcaliwidget>("magcaliwidget_instance", QStringLiteral("磁场校准"));
    m_fusionalg = hostPanel<fusionalgwidget>("fusionalgwidget_instance", QStringLiteral("设置算法"));
    m_startrecord = hostPanel<startrecordwidget>("startrecordwidget_instance", QStringLiteral("数据记录"));
    m_stoprecord = hostPanel<stoprecordwidget>("stoprecordwidget_instance", QStringLiteral("停止记录"));
    m_uploadrecord = hostPanel<uploadrecordwidget>("uploadrecordwidget_instance", QStringLiteral("数据传输"));
    m_stopuploadrecord =
        hostPanel<stopuploadrecordwidget>("stopuploadrecordwidget_instance", QStringLiteral("停止上传"));
    m_parsertframe = hostPanel<parsertframe>("parsertframe_instance", QStringLiteral("实时数据"));
    // The name is handed over once, here; a later setName changes only this widget's own copy.
    m_parsertframe->setDeviceName(m_name);
    m_stoprttrans = hostPanel<stoprttrans>("stoprttranswidget_instance", QStringLiteral("停止传输"));

    ui->GBX_3d->show();
    m_widget3d = new sensor3dwidget(this);
    m_widget3d->setMinimumSize(kView3dMinimumSize);
    m_widget3d->setMaximumSize(kView3dSize);
    // The view has no preferred size of its own: the box asks for its full width, and gives it
    // up beside the panels only as far as they need.
    ui->container3d->addItem(
        new QSpacerItem(kView3dSize.width(), 0, QSizePolicy::Preferred, QSizePolicy::Fixed));
    m_widget3d->setObjectName(QStringLiteral("widget3d"));
    ui->container3d->addWidget(m_widget3d);
    // This device's frames turn this tab's cuboid.
    m_parsertframe->setAttitudeView(m_widget3d);
    // Both data panels turn the same cuboid, so it shows whichever of them set an attitude last.
    m_uploadrecord->setAttitudeView(m_widget3d);

    // Every receiver gets each list on the GUI thread, in this order: the main window first. It
    // is connected by name, so that the panels need no link to the window.
    if (QObject* window = GlobalContext::getInstance()->mainWindow) {
        // The signatures are matched as text at run time: after a change to the slot's name or
        // arguments this still compiles, and Qt merely prints a warning and makes no connection.
        connect(this, SIGNAL(rxNewFrameList(QStringList)), window,
                SLOT(slotOnEularUpdateToCurve(QStringList)), Qt::QueuedConnection);
    }
    // Each queued receiver gets its own event with a copy of the list, and emit returns before any
    // of them runs. Lists are not sorted by panel: each panel picks its own replies by their first
    // byte.
    connect(this, &BleFeatureWidget::rxNewFrameList, m_parsertframe, &parsertframe::applyNewStringList,
            Qt::QueuedConnection);
    connect(this, &BleFeatureWidget::rxNewFrameList, m_reqfw, &reqfwwidget::applyNewStringList,
            Qt::QueuedConnection);
    connect(this, &BleFeatureWidget::rxNewFrameList, m_poweroff, &poweroffwidget::applyNewStringList,
            Qt::QueuedConnection);
    connect(this, &BleFeatureWidget::rxNewFrameList, m_ledblink, &ledblinkwidget::applyNewStringList,
            Qt::QueuedConnection);
    connect(this, &BleFeatureWidget::rxNewFrameList, m_magcali, &magcaliwidget::applyNewStringList,
            Qt::QueuedConnection);
    connect(this, &BleFeatureWidget::rxNewFrameList, m_startrecord, &startrecordwidget::applyNewStringList,
            Qt::QueuedConnection);
    connect(this, &BleFeatureWidget::rxNewFrameList, m_stoprecord, &stoprecordwidget::applyNewStringList,
            Qt::QueuedConnection);
    connect(this, &BleFeatureWidget::rxNewFrameList, m_uploadrecord, &uploadrecordwidget::applyNewStringList,
            Qt::QueuedConnection);
    connect(this, &BleFeatureWidget::rxNewFrameList, m_stopuploadrecord,
            &stopuploadrecordwidget::applyNewStringList, Qt::QueuedConnection);
    connect(this, &BleFeatureWidget::rxNewFrameList, m_fusionalg, &fusionalgwidget::applyNewStringList,
            Qt::QueuedConnection);
    connect(this, &BleFeatureWidget::rxNewFrameList, m_stoprttrans, &stoprttrans::applyNewStringList,
            Qt::QueuedConnection);
}

// Runs on the GUI thread at every tick and is the only place here that takes lines from the pump.
// A tick without lines emits nothing, which spares the receivers empty lists.
void BleFeatureWidget::onTimerCheckStandardStatus() {
    const QStringList lines = m_pump.takeLines();
    if (!lines.isEmpty()) {
        emit rxNewFrameList(lines);
    }
}

// Replaces the field's text without converting it; it becomes bytes only in onClick_PB_writeHex.
void BleFeatureWidget::onClick_PB_pasteAsHex() {
    ui->LE_writeHex->setText(QApplication::clipboard()->text());
}

void BleFeatureWidget::onClick_PB_pasteAsString() {
    ui->LE_write->setText(QApplication::clipboard()->text());
}

// Copies what the last read left in the field and does not read the characteristic again.
void BleFeatureWidget::onClick_PB_copyAsHex() { QApplication::clipboard()->setText(ui->LE_readHex->text()); }

void BleFeatureWidget::onClick_PB_copyAsString() { QApplication::clipboard()->setText(ui->LE_read->text()); }
