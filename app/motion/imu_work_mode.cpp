// The page's sensor slots and their workers.
#include "motion/imu_work_mode.h"

#include <QDebug>
#include <QIcon>
#include <QThread>
#include <algorithm>
#include <cstdio>

#include "motion/imu_worker_object.h"
#include "support/app_globals.h"
#include "ui_ImuWorkMode.h"

namespace {

constexpr int kConnectTickMs = 500;
constexpr int kStartWaitMs = 1000;
// At the program's end a worker still waiting for an SDK reply is not waited for longer.
constexpr int kExitWorkerWaitMs = 2000;
// Name of the dynamic property in which a slot's sensor label carries its occupied flag. The flag
// and the label's text together are the slot's state; there is no other record of it.
const char* const kOccupied = "is_occupied";
const QString kBoxed = QStringLiteral("border:1px solid #ccc;");

// How a slot shows its worker's status, and what the refresh does about it.
struct StatusView {
    const char* text;
    const char* style;  // null: unchanged
    // Release empties the slot for the next pick, while stop tells the worker to end. They are
    // separate because a released slot still points to its worker until another one replaces it.
    bool release;
    bool stop;
};

StatusView statusView(int status) {
    switch (status) {
        case kWorkerConnecting:
            return {"连接中...", nullptr, false, false};
        case kWorkerGettingInfo:
            return {"获取信息...", "border:1px solid green;", false, false};
        case kWorkerReady:
            return {"已连接", "border:1px solid #888;", false, false};
        case kWorkerDisconnected:
            return {"连接断开", "border:1px solid #ccc;", true, true};
        case kWorkerConnectFailed:
            return {"连接失败", "border:1px solid red;", true, true};
        case kWorkerRetrying:
            return {"重试获取...", nullptr, false, false};
        case kWorkerInfoFailed:
            return {"获取失败", "border:1px solid red;", true, true};
        default:
            return {"等待连接", "border:1px solid #ccc;", true, false};
    }
}

}  // namespace

// The exit stop is the last member declared, so it is destroyed before the list of workers that
// its callback walks through. Its wait has a limit, unlike the one in the destructor.
ImuWorkMode::ImuWorkMode(QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::ImuWorkModeClass>()),
      m_exitStop([this] { stopWorkerThreads(QDeadlineTimer(kExitWorkerWaitMs)); }) {
    ui->setupUi(this);
    m_graphPens = {QPen(Qt::blue, 1), QPen(Qt::red, 1), QPen(Qt::green, 1), QPen(Qt::cyan, 1),
                   QPen(Qt::magenta, 1)};
    // The labels exist only after setupUi, and the slots merely point to them; the ui object owns
    // them.
    m_slots = {Slot{ui->label_IMU1_Sensor, ui->label_IMU1_Status, ui->label_IMU1_Part},
               Slot{ui->label_IMU2_Sensor, ui->label_IMU2_Status, ui->label_IMU2_Part},
               Slot{ui->label_IMU3_Sensor, ui->label_IMU3_Status, ui->label_IMU3_Part}};
    for (const Slot& slot : m_slots) {
        slot.sensor->setProperty(kOccupied, false);
        slot.sensor->setTextFormat(Qt::PlainText);  // names come from the sensors
    }

    const char* const titles[3][kImuSensorCount] = {
        {"Hip AngleSpeed", "LFoot AngleSpeed", "RFoot AngleSpeed"},
        {"Hip Mag", "LFoot Mag", "RFoot Mag"},
        {"Hip XYZ", "LFoot XYZ", "RFoot XYZ"}};
    // Row g of the titles belongs to group g and column k to the body part in place k, so the
    // order of the titles has to follow plotGroups().
    const auto groups = plotGroups();
    for (int g = 0; g < 3; ++g) {
        for (int k = 0; k < kImuSensorCount; ++k)
            styleImuPlot(groups[g][k], QString::fromLatin1(titles[g][k]));
    }

    const QIcon closeIcon(g_appDir + QStringLiteral("/Resources/Images/close.png"));
    QPushButton* const closeButtons[kImuSensorCount] = {ui->pushButton_IMU1_Close, ui->pushButton_IMU2_Close,
                                                        ui->pushButton_IMU3_Close};
    for (int k = 0; k < kImuSensorCount; ++k) {
        closeButtons[k]->setIcon(closeIcon);
        connect(closeButtons[k], &QPushButton::clicked, this, [this, k] { closeSlot(k); });
    }
    connect(ui->pushButton_SelectImuDataFile, &QPushButton::clicked, this, &ImuWorkMode::onSelectImuDataFile);
    connect(ui->pushButton_StartRecord, &QPushButton::clicked, this, &ImuWorkMode::startImuRecord);
    connect(ui->pushButton_StopRecord, &QPushButton::clicked, this, &ImuWorkMode::stopImuRecord);
    connect(ui->pushButton_OpenImuDataDir, &QPushButton::clicked, this, &ImuWorkMode::writeImuReadme);
    connect(ui->pushButton_ExportToCsv, &QPushButton::clicked, this, &ImuWorkMode::onExportImuCsv);

    // Single shot, so one start leads to one creation of the files, a second later.
    m_startWait.setSingleShot(true);
    m_startWait.setInterval(kStartWaitMs);
    connect(&m_startWait, &QTimer::timeout, this, &ImuWorkMode::createImuRecordFiles);
}

// The recording is finished first, while the workers it points to still exist. Workers are deleted
// only after their threads have ended; the threads themselves are children of the page and go with
// it.
ImuWorkMode::~ImuWorkMode() {
    finishRecording();
    // No time limit here, because the loop below deletes objects that a running thread would still
    // be using.
    stopWorkerThreads(QDeadlineTimer(QDeadlineTimer::Forever));
    for (const auto& [thread, worker] : m_started) {
        // A direct call is possible because the worker's own thread has ended and nothing runs
        // there any more.
        worker->stopSensor();
        if (worker->mayStillBeCalledBack()) {
            // Its sensor did not close: the SDK could still call it, so it is never freed.
            std::printf("ImuWorkerObject %p kept: its sensor is still subscribed\r\n",
                        static_cast<void*>(worker));
            continue;
        }
        delete worker;
    }
}

// The workers end their waits when stopped; their threads end once the last SDK command of a
// worker has had its reply.
void ImuWorkMode::stopWorkerThreads(QDeadlineTimer deadline) {
    // Every worker is told to stop before the first wait, so that they wind down side by side. The
    // deadline is one point in time shared by all the waits: with 2000 ms in total, a first thread
    // that takes 1500 ms leaves 500 ms for the others.
    for (const auto& started : m_started) started.second->stop();
    for (const auto& started : m_started) started.first->quit();
    for (const auto& started : m_started) started.first->wait(deadline);
}

int ImuWorkMode::occupiedSlotCount() const {
    return static_cast<int>(std::count_if(m_slots.begin(), m_slots.end(), [](const Slot& slot) {
        return slot.sensor->property(kOccupied).toBool();
    }));
}

bool ImuWorkMode::slotIsFree(int k) const {
    const QLabel* sensor = m_slots[k].sensor;
    return sensor->text().isEmpty() || !sensor->property(kOccupied).toBool();
}

// The worker pointer stays as it is; addBleSensor retires that worker when it fills the slot
// again.
void ImuWorkMode::releaseSlot(int k) {
    m_slots[k].sensor->setProperty(kOccupied, false);
    m_slots[k].sensor->clear();
}

void ImuWorkMode::addBleSensor(const QString& name, const QString& address, int index) {
    // The refresh timer is created with the first sensor picked; until then there is nothing to
    // refresh.
    if (m_connectTimer == nullptr) {
        m_connectTimer = new QTimer(this);
        connect(m_connectTimer, &QTimer::timeout, this, &ImuWorkMode::onConnectTimerTick);
    }
    if (!m_connectTimer->isActive()) m_connectTimer->start(kConnectTickMs);

    // All slots are looked at before one is taken, since the same sensor may sit behind a free
    // slot: with slot 0 free and the name in slot 2, the pick has to be ignored. Sensors are told
    // apart by name; the address is not compared.
    bool anyFree = false;
    for (int k = 0; k < kImuSensorCount; ++k) {
        if (!m_slots[k].sensor->property(kOccupied).toBool()) m_slots[k].sensor->clear();
        if (slotIsFree(k)) {
            anyFree = true;
        } else if (m_slots[k].sensor->text() == name) {
            return;  // already in a slot
        }
    }
    if (!anyFree) return;
    std::printf("addBleSensor Name: %s  bleMac: %s \n", name.toUtf8().constData(),
                address.toUtf8().constData());

    for (int k = 0; k < kImuSensorCount; ++k) {
        const Slot& slot = m_slots[k];
        if (!slot.sensor->text().isEmpty() || slot.sensor->property(kOccupied).toBool()) continue;
        // Marked at once, before the worker has connected, so that the next pick goes to another
        // slot.
        slot.sensor->setProperty(kOccupied, true);
        slot.sensor->setText(name);
        // The span makes the tooltip rich text, so the address is escaped to show its characters
        // literally.
        slot.sensor->setToolTip(QStringLiteral("<span>%1</span>").arg(address.toHtmlEscaped()));
        slot.status->setText(QStringLiteral("检测中..."));
        slot.status->setStyleSheet(kBoxed);
        // The slot's pointer is about to be overwritten. The old worker stays in m_started, which
        // keeps it reachable for the destructor.
        if (m_workers[k] != nullptr) retireWorker(m_workers[k]);
        m_workers[k] = createImuWorker(name, index);
        return;
    }
}

void ImuWorkMode::retireWorker(ImuWorkerObject* worker) {
    // Kept until the page goes (a recording may still sample it); its sensor is let go unless it
    // was already, which then changes nothing.
    worker->stop();
    QMetaObject::invokeMethod(worker, &ImuWorkerObject::stopSensor, Qt::QueuedConnection);
}

ImuWorkerObject* ImuWorkMode::createImuWorker(const QString& name, int index) {
    auto* thread = new QThread(this);
    thread->setObjectName(QStringLiteral("imu worker"));
    auto* worker = new ImuWorkerObject;
    // The worker is created without a parent, since an object with a parent cannot be moved to
    // another thread.
    worker->moveToThread(thread);
    // The name and index are captured by value because doWork runs in the new thread, possibly
    // after this function has returned.
    connect(thread, &QThread::started, worker, [worker, name, index] { worker->doWork(name, index); });
    connect(worker, &ImuWorkerObject::workFinished, this, [](WorkerStatus status) {
        qDebug() << "Main workFinished:" << static_cast<int>(status);
        qDebug() << "Main Thread Id is:" << QThread::currentThreadId();
    });
    // Listed before the thread starts, so that no running worker is missed by stopWorkerThreads.
    m_started.emplace_back(thread, worker);
    thread->start();
    return worker;
}

void ImuWorkMode::closeSlot(int k) {
    // An empty slot may still name its last worker; that one has let go of its sensor already.
    if (m_workers[k] == nullptr || !m_slots[k].sensor->property(kOccupied).toBool()) return;
    // Only the sensor is let go here. The slot stays occupied until a refresh sees the worker's
    // changed state and releases it.
    QMetaObject::invokeMethod(m_workers[k], &ImuWorkerObject::stopSensor, Qt::QueuedConnection);
}

void ImuWorkMode::onConnectTimerTick() {
    int online = 0;
    std::vector<int> seenParts;
    for (int k = 0; k < kImuSensorCount; ++k) refreshSlot(k, online, seenParts);

    ui->label_OnlineNum->setText(QString::number(online));
    const auto seen = [&](int part) {
        return std::find(seenParts.begin(), seenParts.end(), part) != seenParts.end();
    };
    // Three sensors alone are not enough: two on the hip and one on the left foot give a count of
    // 3 but no right foot, and the button stays disabled.
    ui->pushButton_StartRecord->setEnabled(online == kImuSensorCount && seen(kPartHip) &&
                                           seen(kPartLeftFoot) && seen(kPartRightFoot));
    ui->label_RecordCount->setText(
        QString::number(m_recording ? m_recording->frameCount() : m_recordedFrames));
    // Comes after the slots have been refreshed, so it works on their new state.
    followSlotsWhileRecording();
}

void ImuWorkMode::refreshSlot(int k, int& online, std::vector<int>& seenParts) {
    const Slot& slot = m_slots[k];
    ImuWorkerObject* worker = m_workers[k];
    // A released slot has no text and ends up here on the following tick. The text of a failure is
    // therefore shown for one interval and then gives way to the disconnected state.
    if (slot.sensor->text().isEmpty() || worker == nullptr || worker->isStopped()) {
        slot.status->setText(QStringLiteral("连接断开"));
        slot.status->setStyleSheet(kBoxed);
        releaseSlot(k);
        slot.part->setText(QStringLiteral("--"));
        return;
    }
    // The status first: a worker stores its body part before it turns ready.
    const int status = worker->getStatus();
    int partCode = 0;
    const QString partName = worker->getSensorPart(partCode);
    seenParts.push_back(partCode);
    // Counts every slot whose worker has not been stopped, even one still connecting or one whose
    // failure is noticed in this very tick.
    ++online;

    const StatusView view = statusView(status);
    slot.status->setText(QString::fromUtf8(view.text));
    // A null style keeps the border of the previous status, so connecting and retrying change the
    // text alone.
    if (view.style != nullptr) slot.status->setStyleSheet(QString::fromLatin1(view.style));
    slot.part->setText(status == kWorkerReady ? partName : QStringLiteral("--"));
    if (view.release) releaseSlot(k);
    if (view.stop) worker->stop();
}
