#include "shell/trelvano_ble.h"

#include <trelvano/pointer_text.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "motion/data_analysis.h"
#include "motion/motion_sports_analysis.h"
#include "shell/about_orquima.h"
#include "shell/client_config.h"
#include "shell/device_change_event.h"
#include "shell/device_id_cell.h"
#include "shell/process_control.h"
#include "shell/software_info.h"
#include "support/app_globals.h"
#include "support/global_context.h"
#include "support/sdk_command_client.h"
#include "support/vertical_scroll_only.h"
#include "ui_trelvanoble.h"
#include "views/style_strings.h"

namespace {

constexpr int kStartUpStepMs = 100;
constexpr int kCommandReplyTimeoutMs = 2500;
constexpr int kExitWaitMs = 100;
const char* const kModeProperty = "mode";

enum DeviceColumn : int { kNameColumn, kStateColumn, kRssiColumn, kIdColumn, kActionColumn, kColumnCount };
constexpr int kColumnWidths[kColumnCount] = {200, 60, 40, 60, 60};
constexpr int kDeviceTableSideWidth = 560;
constexpr int kDeviceTabsSideWidth = 1360;

// Controller version names by the code of QRX_SDK_getHostControllerBleVersion.
const char* const kControllerVersionNames[] = {"Unknown", "1.0", "1.1", "1.2", "2.0", "2.1", "3.0",
                                               "4.0",     "4.1", "4.2", "5.0", "5.1", "5.2"};
constexpr int kControllerVersionCount = sizeof kControllerVersionNames / sizeof kControllerVersionNames[0];
constexpr int kController5_0 = 10;

const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);

QString controllerVersionName(int code) {
    const bool known = code >= 0 && code < kControllerVersionCount;
    return QString::fromLocal8Bit(kControllerVersionNames[known ? code : 0]);
}

// The SDK's text fields end at their NUL or at the end of the field.
template <size_t N>
std::string fieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

template <size_t N>
QString fieldQString(const char (&field)[N]) {
    return QString::fromLocal8Bit(field, static_cast<int>(strnlen(field, N)));
}

bool isSensorName(const QString& name) { return name.startsWith(QLatin1String("Sensor_")); }

// The Bluetooth address in a device id "<adapter>-<address>": the text after the first '-', the
// whole id when there is none.
QString addressOf(const QString& deviceId) {
    const int dash = deviceId.indexOf(QLatin1Char('-'));
    return dash < 0 ? deviceId : deviceId.mid(dash + 1);
}

QTableWidgetItem* centredItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

}  // namespace

TrelvanoBLE::TrelvanoBLE(QWidget* /*parent: the main window has none*/)
    : QMainWindow(nullptr), ui(std::make_unique<Ui::QtWidgetsApplication1Class>()) {
    GlobalContext::getInstance()->mainWindow = this;
    ui->setupUi(this);
    m_deviceTabs = std::make_unique<DeviceTabs>(ui->TW_connectDevices);

    // Each mode action names its mode; the switch reads it from the action that was chosen.
    ui->action_SingleDev->setProperty(kModeProperty, kBluetoothMode);
    ui->action_MultiDev->setProperty(kModeProperty, kMotionCaptureMode);
    m_workMode = workModeAtStartUp();
    showRunningWorkMode();

    ui->tabWidget->setStyleSheet(g_styleTabBar);
    ui->PB_searchBLEDevices->setStyleSheet(g_styleButtonLight);
    ui->PB_controllerCheck->setStyleSheet(g_styleButtonLight);
    setWindowTitle(QString::fromStdString(getSoftwareTitle()));
    setWindowIcon(QIcon(g_logoPath));
    setWindowState(Qt::WindowMaximized);
    ui->PB_connectDevices->hide();
    ui->PB_disconnectDevices->hide();

    const int version = QRX_SDK_getVersion();
    const QString versionText = QStringLiteral("%1.%2.%3")
                                    .arg((version >> 24) & 15)
                                    .arg((version >> 16) & 15)
                                    .arg((version >> 8) & 15);
    std::printf("QRX_SDK_getVersion %s \n", versionText.toUtf8().constData());

    QTableWidget* table = ui->TW_searchedDevices;
    table->setStyleSheet(g_styleTable);
    table->setRowCount(QRX_SDK_MAX_DEVICES);
    for (int column = 0; column < kColumnCount; ++column)
        table->setColumnWidth(column, kColumnWidths[column]);
    table->setItemDelegateForColumn(kIdColumn, new DeviceIdCell(table));
    // The device table keeps its columns' width while the window has room; on a small screen it
    // narrows so that the device tabs fit beside it.
    ui->splitter->setSizes({kDeviceTableSideWidth, kDeviceTabsSideWidth});
    new VerticalScrollOnly(ui->scrollArea_2);

    // The exercise counter is never shown; the analysis page sits on a page that the tabs of
    // both work modes leave out.
    m_analysis = new dataAnalysis();
    GlobalContext::getInstance()->analysis = m_analysis;
    m_sportsAnalysis = new motionSportsAnalysis();
    GlobalContext::getInstance()->sportsAnalysis = m_sportsAnalysis;
    ui->verticalLayout_SportsAna->addWidget(m_sportsAnalysis);

    keepTabsOfWorkMode();
    if (m_workMode == kMotionCaptureMode) {
        m_imuWorkMode = new ImuWorkMode(this);
        ui->verticalLayout_IMU_WorkMode->addWidget(m_imuWorkMode);
    }

    const ClientPorts ports = readClientPorts(QCoreApplication::applicationDirPath());
    udpBindRxSocket(ports.serverTxPort);
    udpCreateTxSocket(ports.serverRxPort);
    QRX_SDK_Init();

    QTimer::singleShot(kStartUpStepMs, this, &TrelvanoBLE::runStartUpControllerCheck);
    ui->PB_connectDevices->setEnabled(false);

    connect(ui->PB_controllerCheck, &QPushButton::clicked, this, &TrelvanoBLE::onClick_PB_controllerCheck);
    connect(ui->PB_searchBLEDevices, &QPushButton::clicked, this, &TrelvanoBLE::onClick_PB_searchBLEDevices);
    connect(ui->action_SingleDev, &QAction::triggered, this, &TrelvanoBLE::slot_onSingleModeActionTriggered);
    connect(ui->action_MultiDev, &QAction::triggered, this, &TrelvanoBLE::slot_onMultiModeActionTriggered);
    ui->CBX_productMode->hide();
    connect(table, &QTableWidget::cellClicked, this, &TrelvanoBLE::onClick_TW_searchedDevices_Cell);
    connect(ui->action_About, &QAction::triggered, this, &TrelvanoBLE::onAboutOrquima);
    connect(ui->actionExit, &QAction::triggered, this, &TrelvanoBLE::onExit);
    connect(&m_deviceMonitor, &DeviceMonitorThread::deviceConnectChanged, this,
            &TrelvanoBLE::onDeviceConnectChanged);
    QTimer::singleShot(kStartUpStepMs, this, &TrelvanoBLE::startDeviceMonitor);
}

// In normal use the process ends without destroying the window; when it is destroyed, nothing
// registered stays behind pointing at what goes with it.
TrelvanoBLE::~TrelvanoBLE() {
    std::printf("dmt quiting\r\n");
    QRX_SDK_registConnChangeListener(nullptr);
    m_deviceMonitor.stop();
    std::printf("dmt quit\r\n");
    GlobalContext* context = GlobalContext::getInstance();
    if (context->mainWindow == this) context->mainWindow = nullptr;
    if (context->sportsAnalysis == m_sportsAnalysis) context->sportsAnalysis = nullptr;
    if (context->analysis == m_analysis) context->analysis = nullptr;
    delete m_analysis;
}

void TrelvanoBLE::keepTabsOfWorkMode() {
    QTabWidget* tabs = ui->tabWidget;
    // Only detached: the other pages stay alive and hidden.
    const QWidget* kept = m_workMode == kMotionCaptureMode ? ui->tab_IMU_WorkMode : ui->tab;
    for (int i = tabs->count() - 1; i >= 0; --i) {
        if (tabs->widget(i) != kept) tabs->removeTab(i);
    }
    tabs->setCurrentIndex(0);
}

void TrelvanoBLE::runStartUpControllerCheck() {
    onClick_PB_controllerCheck();
    if (m_controllerOk) QTimer::singleShot(kStartUpStepMs, this, &TrelvanoBLE::onClick_PB_searchBLEDevices);
}

void TrelvanoBLE::startDeviceMonitor() {
    // What was kept or signalled before belongs to no device of this window.
    takeDeviceChanges();
    g_deviceChangeEvent.wait(std::chrono::milliseconds(0));
    m_deviceMonitor.startWaitingOn(&g_deviceChangeEvent);
    QRX_SDK_registConnChangeListener(onDeviceConnectionChange);
}

void TrelvanoBLE::onClick_PB_controllerCheck() {
    const int code = QRX_SDK_getHostControllerBleVersion();
    ui->LBL_controllerBleVersion->setStyleSheet(g_styleLabel);
    if (code >= kController5_0) m_controllerOk = true;
    ui->PB_searchBLEDevices->setEnabled(m_controllerOk);
    ui->LBL_controllerBleVersion->setText(controllerVersionName(code));
}

void TrelvanoBLE::onClick_PB_searchBLEDevices() {
    // The GUI thread waits for the reply without processing events. In motion-capture mode the
    // SDK first forgets every device seen before, unless a sensor is online or connecting; the
    // decision is taken under the exchange lock, so no worker's exchange is under way meanwhile.
    const SdkCommandReply reply = sdkCommandExchange("scan", kCommandReplyTimeoutMs, [this] {
        if (m_workMode == kMotionCaptureMode && occupiedMotionSlots() == 0) QRX_SDK_resetCachedDevice();
    });
    if (!reply.received) return;
    m_bleDevs = QRX_SDK_getBleDevs();
    m_bleDevsValid = true;
    refreshDeviceTable();
}

int TrelvanoBLE::occupiedMotionSlots() const {
    return m_imuWorkMode ? m_imuWorkMode->occupiedSlotCount() : 0;
}

void TrelvanoBLE::refreshDeviceTable() {
    if (!m_bleDevsValid) return;
    ui->TW_searchedDevices->clearContents();
    for (int row = 0; row < QRX_SDK_MAX_DEVICES && m_bleDevs[row].valid != 0; ++row) {
        fillDeviceRow(row, m_bleDevs[row]);
    }
}

void TrelvanoBLE::fillDeviceRow(int row, const BLEDevices_TypeDef& device) {
    QTableWidget* table = ui->TW_searchedDevices;
    const QString name = fieldQString(device.name);
    const QString deviceId = fieldQString(device.deviceId);
    const bool sensor = isSensorName(name);
    const bool connected = device.connected != 0;

    QTableWidgetItem* nameItem = centredItem(name);
    if (sensor) nameItem->setBackground(kGreen);
    table->setItem(row, kNameColumn, nameItem);
    QTableWidgetItem* stateItem = centredItem(connected ? QStringLiteral("Y") : QStringLiteral("N"));
    stateItem->setBackground(connected ? kGreen : kRed);
    table->setItem(row, kStateColumn, stateItem);
    table->setItem(row, kRssiColumn, centredItem(QString::number(device.rssi)));
    // The column is narrower than an id: the cell shows it cut, the tooltip whole.
    QTableWidgetItem* idItem = centredItem(deviceId);
    idItem->setToolTip(deviceId);
    table->setItem(row, kIdColumn, idItem);
    table->setItem(row, kActionColumn, centredItem(QString()));

    auto* button = new QPushButton;
    button->setProperty("mac", addressOf(deviceId));
    button->setStyleSheet(g_styleButtonLightSmall);
    button->setEnabled(sensor);
    if (m_workMode == kMotionCaptureMode) {
        button->setText(QStringLiteral("选中"));
        connect(button, &QPushButton::clicked, this, &TrelvanoBLE::OnSelectIMUBtnClicked);
    } else if (connected && m_deviceTabs->contains(name)) {
        button->setText(QStringLiteral("断开"));
        connect(button, &QPushButton::clicked, this, &TrelvanoBLE::OnDisconnBtnClicked);
    } else {
        button->setText(QStringLiteral("连接"));
        connect(button, &QPushButton::clicked, this, &TrelvanoBLE::OnConnBtnClicked);
    }
    table->setCellWidget(row, kActionColumn, button);
}

int TrelvanoBLE::rowOfButton(const QObject* button) const {
    if (button == nullptr) return -1;
    const QTableWidget* table = ui->TW_searchedDevices;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->cellWidget(row, kActionColumn) == button) return row;
    }
    return -1;
}

QString TrelvanoBLE::rowName(int row) const { return ui->TW_searchedDevices->item(row, kNameColumn)->text(); }

void TrelvanoBLE::onClick_TW_searchedDevices_Cell(int row, int /*column*/) {
    const int selected = ui->TW_searchedDevices->selectedItems().size();
    std::printf("count:%d\r\n", selected);
    ui->PB_connectDevices->setText(QStringLiteral("连接(%1个)").arg(selected / kColumnCount));
    if (selected == 0) {
        ui->PB_connectDevices->setEnabled(false);
        ui->PB_disconnectDevices->setEnabled(false);
        return;
    }
    const bool connected = m_bleDevs[row].connected != 0;
    ui->PB_connectDevices->setEnabled(!connected);
    ui->PB_disconnectDevices->setEnabled(connected);
    if (connected) m_deviceTabs->selectLast(rowName(row));
}

void TrelvanoBLE::showDeviceTab(const QString& name, int row) {
    if (!m_deviceTabs->selectLast(name)) m_deviceTabs->open(name, m_bleDevs, row);
}

void TrelvanoBLE::OnConnBtnClicked() {
    const int row = rowOfButton(sender());
    if (row < 0) return;
    std::printf("click row:%d column:%d\r\n", row, static_cast<int>(kActionColumn));
    const QString name = rowName(row);
    const BLEDevices_TypeDef& device = m_bleDevs[row];
    // Connected after the table was drawn (by a reply that came too late): its tab, no second
    // connection.
    if (device.connected != 0) {
        showDeviceTab(name, row);
        refreshDeviceTable();
        return;
    }

    const SdkCommandReply reply =
        sdkCommandExchange("connect " + fieldText(device.name), kCommandReplyTimeoutMs);
    const QByteArray printedName = name.toUtf8();
    if (reply.result != 0) {
        std::printf("Connect Device :%s Failed errCode:%d\r\n", printedName.constData(), reply.result);
    } else if (device.connected == 0) {
        // The SDK connects the first device whose name begins with the one sent.
        std::printf("Connect Device :%s answered 0, but another device was connected\r\n",
                    printedName.constData());
    } else {
        std::printf("Connect Device %s: OK\r\n", printedName.constData());
        showDeviceTab(name, row);
    }
    refreshDeviceTable();
}

void TrelvanoBLE::OnDisconnBtnClicked() {
    const int row = rowOfButton(sender());
    if (row < 0) return;
    const QString name = rowName(row);
    const BLEDevices_TypeDef& device = m_bleDevs[row];
    std::printf("device handle: 0x%s connected:%d\r\n", trelvano::pointerText(device.devHandle).c_str(),
                device.connected);
    disconnectRow(row, name);
    ui->PB_searchBLEDevices->setEnabled(true);
}

void TrelvanoBLE::onDeviceConnectChanged() {
    for (const DeviceChange& change : takeDeviceChanges()) applyDeviceChange(change.handle, change.status);
}

void TrelvanoBLE::applyDeviceChange(void* deviceChangeEventParam, uint8_t status) {
    std::printf("deviceChangeEventParam: 0x%s\r\n", trelvano::pointerText(deviceChangeEventParam).c_str());
    // The motion-capture workers look after their own sensors.
    if (m_workMode != kBluetoothMode || !m_bleDevsValid) return;
    const int row = rowOfHandle(deviceChangeEventParam);
    if (status != 0) {
        // A connect that landed after the window gave up on it: the row shows it connected, and
        // its "连接" opens the tab.
        if (row >= 0) refreshDeviceTable();
        return;
    }
    if (row >= 0) {
        // The link is lost: what is left of it is closed, so a new connect opens it anew.
        disconnectRow(row, fieldQString(m_bleDevs[row].name));
        return;
    }
    // The record let the handle go: a disconnect through the SDK ended the link, this window's
    // own or another program's on the command port. The rows and the tabs follow the table.
    refreshDeviceTable();
    m_deviceTabs->closeDisconnected(m_bleDevs);
}

void TrelvanoBLE::disconnectRow(int row, const QString& name) {
    QRX_SDK_DisconnectDeviceByIndex(row);
    refreshDeviceTable();
    m_deviceTabs->closeFirst(name);
}

int TrelvanoBLE::rowOfHandle(const void* handle) const {
    if (!m_bleDevsValid || handle == nullptr) return -1;
    for (int row = 0; row < QRX_SDK_MAX_DEVICES; ++row) {
        if (m_bleDevs[row].valid != 0 && m_bleDevs[row].devHandle == handle) return row;
    }
    return -1;
}

void TrelvanoBLE::OnSelectIMUBtnClicked() {
    const int row = rowOfButton(sender());
    if (row < 0) return;
    const QByteArray name = rowName(row).toUtf8();
    const QByteArray mac = sender()->property("mac").toString().toUtf8();
    std::printf("click row:%d column:%d   Text: %s %s \r\n", row, static_cast<int>(kActionColumn),
                name.constData(), mac.constData());
    if (m_imuWorkMode != nullptr)
        m_imuWorkMode->addBleSensor(rowName(row), sender()->property("mac").toString(), row);
}

void TrelvanoBLE::slot_onSingleModeActionTriggered(bool) { switchWorkModeOfSender(); }

void TrelvanoBLE::slot_onMultiModeActionTriggered(bool) { switchWorkModeOfSender(); }

void TrelvanoBLE::switchWorkModeOfSender() {
    if (sender() != nullptr) switchWorkMode(sender()->property(kModeProperty).toInt());
}

void TrelvanoBLE::switchWorkMode(int mode) {
    if (mode != m_workMode && confirmWorkModeChange()) {
        const bool toMotionCapture = mode == kMotionCaptureMode;
        const QString failure = toMotionCapture ? writeWorkModeMarker() : removeWorkModeMarker();
        if (failure.isEmpty()) {
            m_workMode = static_cast<WorkMode>(mode);
            m_restartOnClose = true;
            endProgram();
            return;
        }
        const QString text =
            (toMotionCapture ? QStringLiteral("无法写入工作模式文件 %1：%2\n工作模式未更改。")
                             : QStringLiteral("无法删除工作模式文件 %1：%2\n工作模式未更改。"))
                .arg(workModeMarkerPath(), failure);
        QMessageBox box(QMessageBox::Critical, QStringLiteral("提示"), text, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    showRunningWorkMode();
}

bool TrelvanoBLE::confirmWorkModeChange() {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("提示"),
                    QStringLiteral("对工作模式的更改只有在环境重新启动后才能生效，是否继续？"),
                    QMessageBox::Yes | QMessageBox::No, this);
    // No default button: Return must not restart the program in the other mode. A dialog makes
    // its first auto-default button the default, so neither button may be one.
    for (QAbstractButton* button : box.buttons()) {
        if (auto* push = qobject_cast<QPushButton*>(button)) push->setAutoDefault(false);
    }
    return box.exec() == QMessageBox::Yes;
}

void TrelvanoBLE::showRunningWorkMode() {
    ui->action_SingleDev->setChecked(m_workMode == kBluetoothMode);
    ui->action_MultiDev->setChecked(m_workMode == kMotionCaptureMode);
}

void TrelvanoBLE::closeEvent(QCloseEvent* /*e*/) { endProgram(); }

void TrelvanoBLE::endProgram() {
    if (m_restartOnClose) processControl().startNewInstance();
    finishMotionRecording();
    processControl().exitProcess(0);
}

void TrelvanoBLE::onExit() {
    g_exitFlag = true;
    GlobalContext::delay(kExitWaitMs);  // time for waiting workers to see the flag
    finishMotionRecording();
    processControl().exitProcess(0);
}

void TrelvanoBLE::finishMotionRecording() {
    // The process ends without destructors: a recording left open would keep a frame count of 0.
    if (m_imuWorkMode != nullptr) m_imuWorkMode->finishRecording();
}

void TrelvanoBLE::onAboutOrquima() {
    // Modal, shown without waiting; it deletes itself when closed.
    auto* about = new AboutOrquima();
    about->show();
}

void TrelvanoBLE::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_7) ui->label_TiltDetectResultText->setText(QStringLiteral("倾倒"));
}

void TrelvanoBLE::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_7) ui->label_TiltDetectResultText->setText(QStringLiteral("正常"));
}

void TrelvanoBLE::slotOnEularUpdateToCurve(QStringList /*sl*/) {}
