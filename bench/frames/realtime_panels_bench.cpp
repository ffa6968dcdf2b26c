// Simulated sensors, connected through the SDK on the real clock, stream every group into the
// real-time panels of their device tabs, each tab shown in a window of its own with the panel
// and the tab's 3D view in front, and every panel records CSV. First the tabs stay on screen
// without a stream for up to 30 s; then each rate runs for the given time:
//   realtime_panels_bench [seconds per rate, default 600] [sensors, 1 to 3, default 3]
// and reports the renderer of the 3D views, frames sent, received and decoded, lost frames, CPU
// per sensor, the GUI thread's microseconds per frame, the frames the 3D views draw, and the
// resident memory after one minute against at the end.
// The program's style sheet applies. Run it on a display (xvfb-run -a -s "-screen 0 1920x1080x24"
// ...).
#include <TrelvanoBle_SDK.h>
#include <trelvano/ble/sim.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "device/ble_feature_widget.h"
#include "device/ble_service_widget.h"
#include "device_table.h"
#include "frames/frame_lines.h"
#include "quietly.h"
#include "support/app_globals.h"
#include "thread_cpu.h"
#include "views/attitude_window.h"
#include "views/sensor3dwidget.h"
#include "views/view_renderer.h"

namespace {

namespace sim = trelvano::ble::sim;

constexpr const char* kSensors[] = {"Sensor_01", "Sensor_02", "Sensor_03"};
constexpr std::uint8_t kEveryGroup[] = {0xFF, 0x1F};

struct Sensor {
    int row = -1;
    int service = -1;
    std::unique_ptr<BleServiceWidget> tab;
    QWidget* panel = nullptr;          // the real-time panel
    AttitudeWindow* view = nullptr;    // the window of the tab's 3D view
    std::uint64_t receivedFrames = 0;  // frames in the lines the pump handed out
    std::int64_t firstNumber = -1;     // frame numbers of the run
    std::int64_t lastNumber = -1;
};

void write(const Sensor& sensor, std::vector<std::uint8_t> bytes) {
    quietly([&] {
        QRX_SDK_getBleWriteResult(sensor.row, sensor.service, 0, bytes.data(),
                                  static_cast<int>(bytes.size()));
    });
}

void runEvents(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool connectSensors(std::vector<Sensor>& sensors, int count) {
    bool connected = true;
    quietly([&] {
        sim::world().reset();
        sim::world().useVirtualClock(false);
        QRX_SDK_resetCachedDevice();
        QRX_SDK_ScanDevice(1000);
        for (int i = 0; i < count; ++i) {
            const char* name = kSensors[i];
            Sensor sensor;
            sensor.row = deviceRow(name);
            if (sensor.row < 0 || QRX_SDK_ConnectDeviceByIndex(sensor.row, nullptr) != 0) {
                connected = false;
                return;
            }
            sensor.service = serviceIndex(sensor.row, sim::kSensorService);
            sensors.push_back(std::move(sensor));
        }
    });
    return connected;
}

// The sensor's device tab in a window of its own, its real-time panel in front.
void openTab(Sensor& sensor, int index) {
    quietly([&] {
        sensor.tab = std::make_unique<BleServiceWidget>();
        sensor.tab->setName(QString::fromLocal8Bit(QRX_SDK_getBleDevs()[sensor.row].name));
        sensor.tab->setDevice(QRX_SDK_getBleDevs(), sensor.row);
        sensor.tab->setGeometry(20 * index, 20 * index, 1880, 1000);
        sensor.tab->show();
    });
    for (BleFeatureWidget* feature : sensor.tab->findChildren<BleFeatureWidget*>()) {
        QWidget* panel = feature->findChild<QWidget*>(QStringLiteral("parsertframe_instance"));
        if (panel == nullptr) continue;
        sensor.panel = panel;
        sensor.view = feature->findChild<sensor3dwidget*>(QStringLiteral("widget3d"))->attitudeWindow();
        feature->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentWidget(panel);
        Sensor* counted = &sensor;
        QObject::connect(
            feature, &BleFeatureWidget::rxNewFrameList, feature, [counted](const QStringList& sl) {
                for (const QString& line : sl) {
                    forEachFrame(notificationBytes(line), 0x2F, [counted](const FrameBytes& frame) {
                        ++counted->receivedFrames;
                        if (counted->firstNumber < 0) counted->firstNumber = frame.frameNumber();
                        counted->lastNumber = frame.frameNumber();
                    });
                }
            });
    }
}

void click(QWidget* panel, const char* button) {
    quietly([&] { panel->findChild<QPushButton*>(QLatin1String(button))->click(); });
}

// Rows in every CSV file of the directory: lines after each file's header.
std::uint64_t recordedRows(const QString& dir) {
    std::uint64_t rows = 0;
    for (const QFileInfo& file : QDir(dir).entryInfoList({QStringLiteral("*.csv")}, QDir::Files)) {
        QFile csv(file.filePath());
        if (!csv.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = csv.readAll();
        const int lines = bytes.count('\r');
        rows += lines > 0 ? static_cast<std::uint64_t>(lines - 1) : 0;
    }
    return rows;
}

int lostLines(QWidget* panel) {
    int lines = 0;
    for (const QString& line : panel->findChild<QPlainTextEdit*>(QStringLiteral("TE_lostFrame"))
                                   ->toPlainText()
                                   .split(QLatin1Char('\n'))) {
        lines += !line.trimmed().isEmpty();
    }
    return lines;
}

bool isUnnamedHelper(const ThreadInfo& thread, const std::string& programName) {
    return !isMainThread(thread) && thread.name == programName;
}

// CPU seconds so far by kind of thread: the GUI thread, the notification pumps, Mesa's software
// renderer's own threads, Qt 3D's render threads (where the software renderer draws when it has
// no threads of its own), Qt 3D's other threads, the threads without a name of their own (the
// simulated central), the rest.
struct ThreadKinds {
    double gui = 0, pumps = 0, renderer = 0, qt3dRender = 0, qt3d = 0, unnamed = 0, other = 0;
};

ThreadKinds threadKinds(const std::string& programName) {
    ThreadKinds kinds;
    for (const ThreadInfo& thread : processThreads()) {
        const std::string& name = thread.name;
        double* kind = &kinds.other;
        if (isMainThread(thread)) {
            kind = &kinds.gui;
        } else if (name == "notify pump") {
            kind = &kinds.pumps;
        } else if (name.rfind("llvmpipe", 0) == 0) {
            kind = &kinds.renderer;
        } else if (name.rfind("Qt3DRender::Ren", 0) == 0) {
            kind = &kinds.qt3dRender;
        } else if (name.rfind("Qt3D", 0) == 0 || name.rfind("Thread (pooled)", 0) == 0 || name == "QThread") {
            kind = &kinds.qt3d;
        } else if (isUnnamedHelper(thread, programName)) {
            kind = &kinds.unnamed;
        }
        *kind += thread.cpuSeconds;
    }
    return kinds;
}

void printThreadKinds(const ThreadKinds& before, const ThreadKinds& after, double elapsed) {
    const auto share = [elapsed](double from, double to) { return 100 * (to - from) / elapsed; };
    std::printf(
        "  by thread, %% of one core: GUI %.1f, pumps %.1f, software GL %.1f, Qt 3D render %.1f, "
        "Qt 3D other %.1f, simulated central %.1f, other %.1f\n",
        share(before.gui, after.gui), share(before.pumps, after.pumps),
        share(before.renderer, after.renderer), share(before.qt3dRender, after.qt3dRender),
        share(before.qt3d, after.qt3d), share(before.unnamed, after.unnamed),
        share(before.other, after.other));
}

// Frames the tabs' 3D views have drawn so far, all together.
quint64 framesDrawn(const std::vector<Sensor>& sensors) {
    quint64 frames = 0;
    for (const Sensor& sensor : sensors) frames += sensor.view->framesDrawn();
    return frames;
}

void printFramesDrawn(const std::vector<Sensor>& sensors, quint64 before, double elapsed) {
    std::printf(
        "  3D view frames drawn per second     %.1f per view\n",
        static_cast<double>(framesDrawn(sensors) - before) / elapsed / static_cast<double>(sensors.size()));
}

std::vector<std::uint64_t> receivedCounts(const std::vector<Sensor>& sensors) {
    std::vector<std::uint64_t> counts;
    for (const Sensor& sensor : sensors) counts.push_back(sensor.receivedFrames);
    return counts;
}

// idleGuiShare: the GUI thread's share of one core without a stream.
void runRate(std::vector<Sensor>& sensors, int rate, int seconds, double idleGuiShare,
             const std::string& programName) {
    QTemporaryDir records;
    g_recordDir = records.path() + QLatin1Char('/');
    for (Sensor& sensor : sensors) {
        sensor.receivedFrames = 0;
        sensor.firstNumber = sensor.lastNumber = -1;
        write(sensor, {0x2D, static_cast<std::uint8_t>(rate), kEveryGroup[0], kEveryGroup[1]});
    }
    runEvents(2000);  // the streams are running
    for (Sensor& sensor : sensors) {
        click(sensor.panel, "PB_clearLostFrame");
        click(sensor.panel, "PB_startRecord");
    }
    const std::vector<std::uint64_t> startCounts = receivedCounts(sensors);

    const ThreadKinds kindsBefore = threadKinds(programName);
    const double processBefore = processCpuSeconds();
    const quint64 framesBefore = framesDrawn(sensors);
    QElapsedTimer clock;
    clock.start();
    long rssAfterMinute = 0;
    const int firstPart = std::min(seconds, 60);
    runEvents(firstPart * 1000);
    rssAfterMinute = residentKiB();
    if (seconds > firstPart) runEvents((seconds - firstPart) * 1000);
    for (Sensor& sensor : sensors) click(sensor.panel, "PB_endRecord");
    const std::vector<std::uint64_t> endCounts = receivedCounts(sensors);
    const double elapsed = clock.elapsed() / 1000.0;
    const ThreadKinds kindsAfter = threadKinds(programName);
    const double gui = kindsAfter.gui - kindsBefore.gui;
    const double helpers = kindsAfter.unnamed - kindsBefore.unnamed;
    const double process = processCpuSeconds() - processBefore;
    const long rssAtEnd = residentKiB();

    for (Sensor& sensor : sensors) write(sensor, {0x30});
    runEvents(1000);

    std::uint64_t sent = 0, received = 0, decodedInRun = 0;
    int lost = 0;
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        const Sensor& sensor = sensors[i];
        sent += static_cast<std::uint64_t>(sensor.lastNumber - sensor.firstNumber + 1);
        received += sensor.receivedFrames;
        decodedInRun += endCounts[i] - startCounts[i];
        lost += lostLines(sensor.panel);
    }
    const std::uint64_t rows = recordedRows(records.path());

    std::printf("\n%d Hz, every group, %zu sensors, %.0f s of recording\n", rate, sensors.size(), elapsed);
    std::printf("  frames sent by the sensors          %llu\n", static_cast<unsigned long long>(sent));
    std::printf("  frames received by the panels       %llu\n", static_cast<unsigned long long>(received));
    std::printf(
        "  frames recorded (CSV rows)          %llu of %llu received while recording"
        " (each file's first frame opens it)\n",
        static_cast<unsigned long long>(rows), static_cast<unsigned long long>(decodedInRun));
    std::printf("  lost-frame lines listed             %d\n", lost);
    std::printf("  GUI thread per frame                %.1f us, %.1f us above the idle tabs\n",
                1e6 * gui / static_cast<double>(decodedInRun),
                1e6 * (gui - idleGuiShare * elapsed) / static_cast<double>(decodedInRun));
    std::printf("  CPU per sensor, whole process       %.2f %% of one core\n",
                100 * process / elapsed / static_cast<double>(sensors.size()));
    std::printf("  CPU per sensor, without the sim     %.2f %% of one core\n",
                100 * (process - helpers) / elapsed / static_cast<double>(sensors.size()));
    printThreadKinds(kindsBefore, kindsAfter, elapsed);
    printFramesDrawn(sensors, framesBefore, elapsed);
    std::printf("  resident memory after 1 min / end   %ld / %ld KiB\n", rssAfterMinute, rssAtEnd);
    std::fflush(stdout);
}

// The tabs on screen without a stream: what the views cost on their own. Returns the GUI
// thread's share of one core.
double idleBaseline(const std::vector<Sensor>& sensors, int seconds, const std::string& programName) {
    const ThreadKinds kindsBefore = threadKinds(programName);
    const double processBefore = processCpuSeconds();
    const quint64 framesBefore = framesDrawn(sensors);
    QElapsedTimer clock;
    clock.start();
    runEvents(seconds * 1000);
    const double elapsed = clock.elapsed() / 1000.0;
    std::printf("\nNo stream, the tabs on screen, %.0f s\n", elapsed);
    std::printf("  CPU per sensor, whole process       %.2f %% of one core\n",
                100 * (processCpuSeconds() - processBefore) / elapsed / static_cast<double>(sensors.size()));
    const ThreadKinds kindsAfter = threadKinds(programName);
    printThreadKinds(kindsBefore, kindsAfter, elapsed);
    printFramesDrawn(sensors, framesBefore, elapsed);
    std::printf("  resident memory                     %ld KiB\n", residentKiB());
    std::fflush(stdout);
    return (kindsAfter.gui - kindsBefore.gui) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The renderer as the program chooses it, before the first window.
    const ViewRenderer& renderer = viewRenderer();
    // The program's own look, as its start-up applies it.
    QFile styleSheet(QStringLiteral(":/QtWidgetsApplication1/Resources/aqua.qss"));
    if (styleSheet.open(QIODevice::ReadOnly))
        application.setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;
    constexpr int kSensorCount = static_cast<int>(sizeof kSensors / sizeof kSensors[0]);
    const int sensorCount = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, kSensorCount) : kSensorCount;
    std::string programName;
    std::getline(std::ifstream("/proc/self/comm"), programName);

    std::printf("3D views drawn by %s, %d samples per pixel\n", renderer.name.constData(), renderer.samples);
    std::vector<Sensor> sensors;
    if (!connectSensors(sensors, sensorCount)) {
        std::fprintf(stderr, "the simulated sensors could not be connected\n");
        return 1;
    }
    for (std::size_t i = 0; i < sensors.size(); ++i) openTab(sensors[i], static_cast<int>(i));
    runEvents(1000);
    const double idleGuiShare = idleBaseline(sensors, std::min(seconds, 30), programName);
    for (int rate : {100, 200}) runRate(sensors, rate, seconds, idleGuiShare, programName);

    quietly([&] {
        for (Sensor& sensor : sensors) {
            QRX_SDK_DisconnectDeviceByIndex(sensor.row);
            sensor.tab.reset();
        }
        sim::world().reset();
    });
    return 0;
}
