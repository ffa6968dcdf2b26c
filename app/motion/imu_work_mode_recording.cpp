// The page's recording: Start, the record timer, Stop, and the data folder's instruction file.
#include <QDateTime>
#include <QFileInfo>
#include <QMessageBox>
#include <algorithm>
#include <cstdio>

#include "motion/imu_readme.h"
#include "motion/imu_work_mode.h"
#include "motion/imu_worker_object.h"
#include "motion/show_in_file_manager.h"
#include "support/app_globals.h"
#include "support/ensure_dir.h"
#include "support/write_failure_text.h"
#include "ui_ImuWorkMode.h"

namespace {

// Milliseconds from the end of a recording to its automatic CSV export.
constexpr int kExportAfterStopMs = 200;

QString imuDataFolder() { return g_appDir + QStringLiteral("/ImuData"); }

// The part is read through an out parameter; it starts at 0, so the result is defined even if the
// worker leaves it alone.
int partOf(ImuWorkerObject& worker) {
    int part = 0;
    worker.getSensorPart(part);
    return part;
}

}  // namespace

// Start has two phases: the sensors are asked for their rate here, and the files are made once
// m_startWait has run out. Until then nothing is on disk, so Stop only has to end the wait.
void ImuWorkMode::startImuRecord() {
    // One recording at a time; a click while one starts or runs is ignored.
    if (m_recording || m_startWait.isActive()) return;
    // All three slots need a worker, because createImuRecordFiles() dereferences each one to name
    // its data file.
    if (std::find(m_workers.begin(), m_workers.end(), nullptr) != m_workers.end()) return;
    ensureDir(imuDataFolder(), QString());
    // The first entry means 100; any other index, also -1 for no selection, gives 60.
    m_startingRate = ui->comboBox_fps->currentIndex() == 0 ? 100 : 60;
    std::printf("Record FPS %d \n", m_startingRate);
    // The files are made from this copy, so a slot that changes during the wait does not alter
    // which workers the recording begins with.
    m_startingWorkers = m_workers;
    m_rateRequested.clear();
    for (ImuWorkerObject* worker : m_startingWorkers) requestFrames(worker);
    m_startWait.start();
}

// Only a worker that was really asked is put on the list; one skipped here stays off it, which is
// how followSlotsWhileRecording() knows to try it again.
void ImuWorkMode::requestFrames(ImuWorkerObject* worker) {
    // A sensor that is not ready yet is asked once it is.
    if (worker->getStatus() != kWorkerReady) return;
    worker->setImuRate(m_startingRate);
    m_rateRequested.push_back(worker);
}

void ImuWorkMode::followSlotsWhileRecording() {
    if (!m_recording && !m_startWait.isActive()) return;
    const auto live = [](ImuWorkerObject* worker) {
        return worker != nullptr && !worker->isStopped() && worker->getStatus() == kWorkerReady;
    };
    for (ImuWorkerObject* worker : m_workers) {
        if (!live(worker)) continue;
        if (std::find(m_rateRequested.begin(), m_rateRequested.end(), worker) == m_rateRequested.end())
            requestFrames(worker);
    }
    // During the wait there are no data files yet, so only the rate requests above apply.
    if (!m_recording) return;
    for (int k = 0; k < kImuSensorCount; ++k) {
        if (live(m_recording->worker(k))) continue;
        // Until a new sensor of its part sends frames, the file repeats the last frame it had.
        for (ImuWorkerObject* worker : m_workers) {
            // The part must match the one the file was named for, so a file never changes to
            // another body part. A worker without a frame has nothing to write yet and is passed
            // over.
            if (!live(worker) || partOf(*worker) != m_recordingParts[k] || !worker->hasFrame()) continue;
            m_recording->setWorker(k, worker);
            break;
        }
    }
}

void ImuWorkMode::createImuRecordFiles() {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString rawPath = imuRawFilePath(imuDataFolder(), stamp);
    ui->lineEdit_Path->setText(rawPath);
    std::printf("Record Main File %s \n", rawPath.toUtf8().constData());
    ImuRecording::Paths dataPaths;
    for (int k = 0; k < kImuSensorCount; ++k) {
        // Fixed here for the whole recording: the part names the file and later decides which new
        // sensor may take it over.
        m_recordingParts[k] = partOf(*m_startingWorkers[k]);
        dataPaths[k] = imuDataFilePath(rawPath, m_recordingParts[k]);
    }
    m_recording = ImuRecording::create(rawPath, dataPaths, m_startingWorkers);
    if (!m_recording) {
        QMessageBox::warning(this, QStringLiteral("提示"),
                             QStringLiteral("无法创建数据文件，请重新打开软件后重试"), QMessageBox::Ok);
        return;
    }
    m_recordedFrames = 0;
    ui->label_RecordCount->setText(QString::number(m_recordedFrames));
    // A recording can exist and have failed already, when a head could not be written; it is ended
    // before the timer starts.
    if (m_recording->failed()) {
        stopAfterWriteFailure();
        return;
    }
    if (m_recordTimer == nullptr) {
        m_recordTimer = new QTimer(this);
        m_recordTimer->setTimerType(Qt::PreciseTimer);
        connect(m_recordTimer, &QTimer::timeout, this, &ImuWorkMode::onRecordTimerTick, Qt::DirectConnection);
    }
    // Whole milliseconds: 1000 / 100 gives 10, and 1000 / 60 gives 16 with the fraction dropped.
    // The records carry the clock's time, not a multiple of this interval.
    m_recordTimer->start(1000 / m_startingRate);
}

void ImuWorkMode::onRecordTimerTick() {
    if (!m_recording) return;
    const bool written = m_recording->writeTick(imuRecordClockMs());
    m_recordedFrames = m_recording->frameCount();
    if (!written) stopAfterWriteFailure();
}

void ImuWorkMode::stopImuRecord() {
    if (m_startWait.isActive()) {
        m_startWait.stop();  // the start is cancelled; no file was made
        return;
    }
    if (!m_recording) return;
    if (const std::optional<ImuWriteFailure> failure = endRecording()) {
        showWriteFailure(*failure);  // no export: its files stop where the writes failed
        return;
    }
    const QString rawPath = ui->lineEdit_Path->text();
    // The path is captured by value, since a new Start within the delay would change the line
    // edit. With the page as context, the export is dropped if the page is destroyed first.
    QTimer::singleShot(kExportAfterStopMs, this, [this, rawPath] { exportImuCsv(rawPath); });
}

// A write failure is not shown here, as the process may be about to end.
void ImuWorkMode::finishRecording() { endRecording(); }

// Safe to repeat: without a recording it only stops the timers and returns nothing. The count is
// read after finish(), which may lower it when a failed recording is cut to the records all files
// hold.
std::optional<ImuWriteFailure> ImuWorkMode::endRecording() {
    m_startWait.stop();
    if (m_recordTimer != nullptr) m_recordTimer->stop();
    if (!m_recording) return std::nullopt;
    std::optional<ImuWriteFailure> failure;
    // Copied out, because failure() refers into the recording that is deleted below.
    if (!m_recording->finish()) failure = m_recording->failure();
    m_recordedFrames = m_recording->frameCount();
    m_recording.reset();
    ui->label_RecordCount->setText(QString::number(m_recordedFrames));
    return failure;
}

void ImuWorkMode::stopAfterWriteFailure() {
    if (const std::optional<ImuWriteFailure> failure = endRecording()) showWriteFailure(*failure);
}

// The text gives m_recordedFrames, so endRecording() must have set the final count before this is
// called.
void ImuWorkMode::showWriteFailure(const ImuWriteFailure& failure) {
    const QString text = writeFailureText(QStringLiteral("数据文件写入失败，录制已停止："), failure.path,
                                          failure.error, m_recordedFrames);
    // Shown without waiting: the slots go on being refreshed while the operator reads it.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("提示"), text, QMessageBox::Ok, this);
    // Keeps characters in the path from being taken as markup.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Selects the recording named in the line edit if its file exists, else the instruction file.
void ImuWorkMode::writeImuReadme() {
    ensureDir(imuDataFolder(), QString());
    QString target = writeImuReadmeFile(imuDataFolder());
    const QFileInfo recording(ui->lineEdit_Path->text());
    if (!ui->lineEdit_Path->text().isEmpty() && recording.isFile()) target = recording.absoluteFilePath();
    showInFileManager(target);
}
