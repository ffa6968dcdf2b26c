// The main window: the controller check, the search, the device table with its row buttons,
// connecting and disconnecting through the SDK's command protocol, the device tabs or the
// motion-capture page of the work mode chosen at start-up, the work-mode switch, Exit and About.
#pragma once

#include <TrelvanoBle_SDK.h>

#include <QMainWindow>
#include <QStringList>
#include <memory>

#include "motion/imu_work_mode.h"
#include "shell/device_monitor_thread.h"
#include "shell/device_tabs.h"
#include "shell/work_mode_marker.h"

namespace Ui {
class QtWidgetsApplication1Class;
}
class dataAnalysis;
class motionSportsAnalysis;

class TrelvanoBLE : public QMainWindow {
    Q_OBJECT

public:
    // Reads the work mode, builds the form and the mode's tabs, sets up the command client and
    // the SDK and schedules the start-up steps: the controller check after 100 ms and, with a
    // controller of Bluetooth 5.0 or newer, a search 100 ms later. The window has no parent.
    explicit TrelvanoBLE(QWidget* parent = nullptr);
    ~TrelvanoBLE() override;

public slots:
    // Receives every subscribed characteristic panel's notification lines; the window itself
    // draws nothing from them.
    void slotOnEularUpdateToCurve(QStringList sl);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    // Starts the new instance when a confirmed mode change asked for it, then ends the process.
    void closeEvent(QCloseEvent* e) override;

private slots:
    void onClick_PB_controllerCheck();
    void onClick_PB_searchBLEDevices();
    void OnSelectIMUBtnClicked();
    void slot_onSingleModeActionTriggered(bool);
    void slot_onMultiModeActionTriggered(bool);
    void onClick_TW_searchedDevices_Cell(int row, int column);
    void onAboutOrquima();
    void onExit();
    void OnConnBtnClicked();
    void OnDisconnBtnClicked();
    // Follows the connection changes the SDK reported: a lost link is closed and its row and tab
    // follow, as they follow a link that a disconnect ended, whoever asked for it; a connect
    // that landed after the window gave up on it shows in its row.
    void onDeviceConnectChanged();

private:
    void keepTabsOfWorkMode();
    void runStartUpControllerCheck();
    // Starts the device-monitor thread and hands it the SDK's connection changes.
    void startDeviceMonitor();
    void applyDeviceChange(void* deviceChangeEventParam, uint8_t status);
    // Disconnects the device of row, refreshes the table and deletes the device's tab, name.
    void disconnectRow(int row, const QString& name);
    // The first listed record holding the device handle, -1 when none does.
    int rowOfHandle(const void* handle) const;
    void refreshDeviceTable();
    void fillDeviceRow(int row, const BLEDevices_TypeDef& device);
    // The row whose action button is button, -1 when none is.
    int rowOfButton(const QObject* button) const;
    QString rowName(int row) const;
    // Opens the tab of the connected device in row, or selects it when it is open already.
    void showDeviceTab(const QString& name, int row);
    // Sensor slots of the motion-capture page in use.
    int occupiedMotionSlots() const;
    // Switches to the mode named by the sending action's "mode" property.
    void switchWorkModeOfSender();
    void switchWorkMode(int mode);
    bool confirmWorkModeChange();
    void showRunningWorkMode();
    void endProgram();
    void finishMotionRecording();

    DeviceMonitorThread m_deviceMonitor;
    std::unique_ptr<Ui::QtWidgetsApplication1Class> ui;
    BLEDevices_TypeDef* m_bleDevs = nullptr;  // the SDK's table, from the first answered search on
    bool m_bleDevsValid = false;
    bool m_controllerOk = false;  // a check found Bluetooth 5.0 or newer; never set back
    WorkMode m_workMode = kBluetoothMode;
    bool m_restartOnClose = false;
    std::unique_ptr<DeviceTabs> m_deviceTabs;
    ImuWorkMode* m_imuWorkMode = nullptr;  // the motion-capture page, in that mode only

    dataAnalysis* m_analysis = nullptr;                // the exercise counter, without parent, never shown
    motionSportsAnalysis* m_sportsAnalysis = nullptr;  // the analysis page, on a detached tab page
};
