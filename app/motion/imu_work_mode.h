// The page of the motion-capture work mode: three sensor slots, each with a worker on a thread
// of its own, a 500 ms refresh of their state, the recording of the three sensors into data
// files, the viewer of a recording with its nine plots and the CSV export. GUI thread only; the
// page never waits for events inside its own operations, so none of them runs nested.
#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QPen>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "motion/imu_recording.h"
#include "support/exit_stops.h"

namespace Ui {
class ImuWorkModeClass;
}

class QCustomPlot;
class QLabel;
class QPushButton;
class QThread;
class ImuWorkerObject;
struct RTTRANS_BLE2RMT;

class ImuWorkMode : public QWidget {
    Q_OBJECT

public:
    explicit ImuWorkMode(QWidget* parent = nullptr);
    // Ends a running recording, stops every worker, waits for their threads and lets go of the
    // sensors before anything is deleted.
    ~ImuWorkMode() override;

    // Puts the sensor into the first free slot and starts its worker; a sensor already in a slot,
    // or a fourth one, is ignored. index is its row in the SDK's device table.
    void addBleSensor(const QString& name, const QString& address, int index);
    // Slots in use (from a pick until a refresh frees them).
    int occupiedSlotCount() const;
    // Finishes a running recording (final headers, files closed) and cancels a start that is
    // still waiting; the process may end right after.
    void finishRecording();

public slots:
    void onConnectTimerTick();
    void onSelectImuDataFile();

private:
    struct Slot {
        QLabel* sensor;
        QLabel* status;
        QLabel* part;
    };
    // Three plots of one quantity, hip, left foot and right foot.
    using PlotGroup = std::array<QCustomPlot*, kImuSensorCount>;

    void styleImuPlot(QCustomPlot* plot, const QString& title);
    bool slotIsFree(int k) const;
    void releaseSlot(int k);
    void closeSlot(int k);
    ImuWorkerObject* createImuWorker(const QString& name, int index);
    void retireWorker(ImuWorkerObject* worker);
    // Stops every worker and waits for their threads until the deadline.
    void stopWorkerThreads(QDeadlineTimer deadline);
    void refreshSlot(int k, int& online, std::vector<int>& seenParts);

    void startImuRecord();
    // Asks a ready worker's sensor for frames at the recording's rate, once per recording.
    void requestFrames(ImuWorkerObject* worker);
    // While a recording starts or runs: a sensor that turns ready in a slot is asked for frames,
    // and a data file whose sensor left takes the frames of the slot's new sensor of its part.
    void followSlotsWhileRecording();
    void createImuRecordFiles();
    void onRecordTimerTick();
    void stopImuRecord();
    // Stops the timer and finishes the recording; the failure when a write failed.
    std::optional<ImuWriteFailure> endRecording();
    // Ends the recording after a failed write and says which file failed.
    void stopAfterWriteFailure();
    void showWriteFailure(const ImuWriteFailure& failure);
    void writeImuReadme();

    void viewImuDataFile(const QString& path);
    void onExportImuCsv();
    // Writes the recording's CSV file; failures and a short recording are shown.
    void exportImuCsv(const QString& path);
    std::array<PlotGroup, 3> plotGroups() const;

    std::unique_ptr<Ui::ImuWorkModeClass> ui;
    QList<QPen> m_graphPens;
    std::array<Slot, kImuSensorCount> m_slots{};
    QTimer* m_connectTimer = nullptr;
    std::array<ImuWorkerObject*, kImuSensorCount> m_workers{};
    // Every worker ever started, with its thread; a replaced worker stays until the page goes.
    std::vector<std::pair<QThread*, ImuWorkerObject*>> m_started;

    QTimer m_startWait;  // the second between the rate request and the files
    ImuRecording::Workers m_startingWorkers{};
    int m_startingRate = 0;
    std::vector<ImuWorkerObject*> m_rateRequested;        // asked for frames since the last Start
    std::array<int, kImuSensorCount> m_recordingParts{};  // the body part of each data file
    QTimer* m_recordTimer = nullptr;
    std::unique_ptr<ImuRecording> m_recording;
    std::uint32_t m_recordedFrames = 0;  // of the running or the last recording
    ExitStop m_exitStop;                 // the workers' threads end before the process
};
