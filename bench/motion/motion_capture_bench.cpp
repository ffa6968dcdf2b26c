// The motion-capture page on three simulated sensors, and the CSV export of a long recording.
// - WorkersWaiting: the three workers hold their ready sensors, nothing streams; the CPU share
//   of one core used by the worker threads and by the whole process over ten seconds.
// - WorkersStreamingAt100Hz: the three sensors stream at 100 Hz into a recording (the real
//   clock); CPU of the worker threads, the GUI thread and the process, and records per second.
// - CsvExportOfAnHour: a synthetic recording of one hour at 100 Hz (three sensors, 360,000
//   records each) exported to CSV; rows per second.
// The GUI runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <TrelvanoBle_SDK.h>
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <trelvano/ble/sim.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "motion/imu_csv_export.h"
#include "motion/imu_data_format.h"
#include "motion/imu_work_mode.h"
#include "motion/imu_worker_object.h"
#include "quietly.h"
#include "support/app_globals.h"
#include "support/sdk_command_client.h"
#include "thread_cpu.h"
#include "trelvano/loopback_address.h"

namespace {

namespace sim = trelvano::ble::sim;

// Waits in a nested event loop, so timers, queued signals and repaints go on during the wait,
// where a plain sleep would stall the GUI thread. A slow handler can stretch the wait beyond ms.
void runEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Binds to port 0, which makes the system choose an unused port, and reads the choice back with
// getsockname. Closing the socket gives the port up again, so the number is not reserved for the
// caller.
int freeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = trelvano::loopbackAddress(0);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// The SDK and the command client on free ports, the sensors of the default world on the real
// clock, and the page with the three sensors ready.
struct ReadyPage {
    QTemporaryDir appDir;
    std::unique_ptr<ImuWorkMode> page;
    bool ready = false;
};

// Does the costly set-up on the first call and hands out the same page afterwards, so both worker
// benchmarks share it and the later one finds it as the earlier one left it. It needs the
// QApplication to exist, as it creates widgets and asks for the application's directory.
ReadyPage& readyPage() {
    static ReadyPage setUp;
    static const bool once = [] {
        const int txPort = freeUdpPort();
        int rxPort = freeUdpPort();
        while (rxPort == txPort) rxPort = freeUdpPort();
        // Lies beside the executable while the set-up runs and is removed at its end, so the ports
        // of one run don't stay behind for the next.
        QFile config(QCoreApplication::applicationDirPath() + "/config.json");
        if (config.open(QIODevice::WriteOnly))
            config.write(QStringLiteral("{\"serverTxPort\": %1, \"serverRxPort\": %2}")
                             .arg(txPort)
                             .arg(rxPort)
                             .toUtf8());
        config.close();
        g_appDir = setUp.appDir.path();
        quietly([&] {
            sim::world().reset();
            // The ports cross over: the client receives on the port the configuration calls
            // serverTxPort and sends to the one it calls serverRxPort.
            udpBindRxSocket(txPort);
            udpCreateTxSocket(rxPort);
            QRX_SDK_Init();
            QRX_SDK_ScanDevice(1000);
            setUp.page = std::make_unique<ImuWorkMode>();
            const BLEDevices_TypeDef* devices = QRX_SDK_getBleDevs();
            // Stops at the first entry that is not valid. The index d is passed on to the page, so
            // it must remain the position in the SDK's own table.
            for (int d = 0; d < QRX_SDK_MAX_DEVICES && devices[d].valid == 1; ++d) {
                // Compares eight characters only, so Sensor_01, Sensor_02 and Sensor_03 all match.
                if (std::strncmp(devices[d].name, "Sensor_0", 8) == 0)
                    setUp.page->addBleSensor(QString::fromUtf8(devices[d].name), QString(), d);
            }
            QElapsedTimer waited;
            waited.start();
            // The enabled start button is the sign that the sensors are ready. The loop has to run
            // events for that state to change at all; it looks every 50 ms and gives up after 30
            // s, which leaves ready false.
            auto* start = setUp.page->findChild<QPushButton*>("pushButton_StartRecord");
            while (!start->isEnabled() && waited.elapsed() < 30000) runEvents(50);
            setUp.ready = start->isEnabled();
        });
        QFile::remove(config.fileName());
        return true;
    }();
    (void)once;
    return setUp;
}

// Holds seconds, not percentages; report() turns them into shares by dividing by the wall time in
// seconds.
struct CpuShares {
    double workers = 0, gui = 0, process = 0, seconds = 0;
};

// Reads the running CPU totals before and after the wait and keeps the differences. The wall time
// is measured rather than taken from ms, because the event loop may return late and the shares
// would then come out too high.
CpuShares measureCpu(int ms) {
    CpuShares used;
    const double workers = threadCpuSeconds("imu worker");
    const double gui = threadCpuSeconds("", true);
    const double process = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    quietly([&] { runEvents(ms); });
    used.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    used.workers = threadCpuSeconds("imu worker") - workers;
    used.gui = threadCpuSeconds("", true) - gui;
    used.process = processCpuSeconds() - process;
    return used;
}

// 100 % is one core kept busy for the whole time: 0.5 CPU seconds in 10 s give 5. The process
// figure can exceed 100, as its threads may run on several cores.
void report(benchmark::State& state, const CpuShares& used) {
    state.counters["workers_cpu_pct"] = 100 * used.workers / used.seconds;
    state.counters["gui_cpu_pct"] = 100 * used.gui / used.seconds;
    state.counters["process_cpu_pct"] = 100 * used.process / used.seconds;
}

void WorkersWaiting(benchmark::State& state) {
    ReadyPage& ready = readyPage();
    if (!ready.ready) {
        state.SkipWithError("the three sensors did not become ready");
        return;
    }
    CpuShares used;
    // Each pass overwrites used, so the result stands for the whole run only because the benchmark
    // is registered with a single iteration.
    for (auto _ : state) used = measureCpu(10000);
    report(state, used);
}
BENCHMARK(WorkersWaiting)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void WorkersStreamingAt100Hz(benchmark::State& state) {
    ReadyPage& ready = readyPage();
    if (!ready.ready) {
        state.SkipWithError("the three sensors did not become ready");
        return;
    }
    // The page's own label is the source of the record count, so the figure covers what the page
    // has counted, not what the sensors sent.
    auto* count = ready.page->findChild<QLabel*>("label_RecordCount");
    quietly([&] {
        ready.page->findChild<QPushButton*>("pushButton_StartRecord")->click();
        runEvents(2000);  // the start's second, then frames flowing
    });
    CpuShares used;
    long records = 0;
    for (auto _ : state) {
        // Taken after the warm-up, so records from the first two seconds don't count.
        const long before = count->text().toLong();
        used = measureCpu(10000);
        records = count->text().toLong() - before;
    }
    // Stops the recording outside the timed loop and lets events run briefly, so the page can
    // react to the click before the function returns.
    quietly([&] {
        ready.page->findChild<QPushButton*>("pushButton_StopRecord")->click();
        runEvents(300);
    });
    report(state, used);
    state.counters["records_per_s"] = records / used.seconds;
}
BENCHMARK(WorkersStreamingAt100Hz)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// One hour at 100 Hz of three sensors turning slowly, written as the recording writes it.
QString writeHourRecording(const QString& folder) {
    constexpr std::uint32_t kRecords = 360000;
    const QString raw = imuRawFilePath(folder, QStringLiteral("20250103_090000"));
    ImuDataHeader header = newImuDataHeader();
    // The same header, with the count of one sensor's records, goes into all four files: the raw
    // file and one file per body part.
    header.frameCount = kRecords;
    // Writes a block of fixed size: zeros, then the header at the start, then the signature at its
    // own offset. The signature is copied last, so it would win if the two overlapped.
    const auto head = [&header](std::FILE* file) {
        char bytes[kImuDataHeadSize] = {};
        std::memcpy(bytes, &header, sizeof header);
        std::memcpy(bytes + kImuSignatureOffset, kImuDataSignature, kImuDataSignatureSize);
        std::fwrite(bytes, sizeof bytes, 1, file);
    };
    std::FILE* rawFile = std::fopen(QFile::encodeName(raw).constData(), "wb");
    // The raw file gets a head and no records; the records are in the part files, whose names are
    // derived from its path.
    head(rawFile);
    std::fclose(rawFile);
    const int parts[] = {kPartHip, kPartLeftFoot, kPartRightFoot};
    for (int k = 0; k < 3; ++k) {
        std::FILE* file = std::fopen(QFile::encodeName(imuDataFilePath(raw, parts[k])).constData(), "wb");
        head(file);
        for (std::uint32_t i = 0; i < kRecords; ++i) {
            ImuDataRecord record{};
            record.frameIndex = static_cast<std::int32_t>(i);
            // Starts at 1,000,000 ms and moves on 10 ms per record, so the last one, i = 359,999,
            // has 4,599,990. The ull suffix makes the product 64 bits wide.
            record.timeMs = 1000000 + 10ull * i;
            // Bytes 1 to 3 carry the frame number, lowest byte first: 359,999 is 0x057E3F and is
            // stored as 3F 7E 05. All indices used here fit in these 24 bits.
            const std::uint8_t top[] = {0x2F,
                                        static_cast<std::uint8_t>(i),
                                        static_cast<std::uint8_t>(i >> 8),
                                        static_cast<std::uint8_t>(i >> 16),
                                        100,
                                        0x1D,
                                        0x08};
            std::memcpy(record.frame, top, sizeof top);
            // Grows by 0.001 rad per record, about 57 turns in the hour, and k shifts each sensor
            // by one radian so the three files differ. The first four values below have length 1
            // at any angle, since 0.6² + 0.8² = 1.
            const float angle = 0.001f * static_cast<float>(i) + k;
            const float values[16] = {std::cos(angle),
                                      std::sin(angle) * 0.6f,
                                      std::sin(angle) * 0.8f,
                                      0,
                                      0.01f * k,
                                      0.02f,
                                      0.98f,
                                      angle * 3,
                                      -angle,
                                      12.5f,
                                      310 + angle,
                                      -215.25f,
                                      42.75f,
                                      0,
                                      0,
                                      0};
            // Only the first 13 of the 16 values are copied. They fill bytes 7 to 58, directly
            // before the single byte set at 59.
            std::memcpy(record.frame + 7, values, 13 * sizeof(float));
            record.frame[59] = 88;
            std::fwrite(&record, sizeof record, 1, file);
        }
        std::fclose(file);
    }
    return raw;
}

// The recording is written before the loop, so only the export is timed. The rows are those the
// export reports as read, and the CSV's size is taken while the temporary folder still exists.
void CsvExportOfAnHour(benchmark::State& state) {
    QTemporaryDir folder;
    const QString raw = writeHourRecording(folder.path());
    std::uint64_t rows = 0;
    for (auto _ : state) {
        const ImuCsvResult result = exportImuCsv(raw);
        if (result.status != ImuCsvStatus::Written) state.SkipWithError("the export failed");
        rows += result.read.rows;
    }
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.counters["csv_mb"] = QFile(imuCsvPath(raw)).size() / 1e6;
}
BENCHMARK(CsvExportOfAnHour)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The offscreen platform says for every window that it cannot pass size hints on.
void dropPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!message.contains(QLatin1String("propagateSizeHints"))) qt_message_output(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(dropPlatformNotes);
    // Has to happen before the QApplication is constructed, because Qt picks its platform plugin
    // there. The message handler is installed even earlier, so it also covers messages from that
    // start-up.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Qt needs the type registered by name before it can carry it in a queued signal from one
    // thread to another, so this precedes the creation of the page.
    qRegisterMetaType<WorkerStatus>("WorkerStatus");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The workers still hold their sensors; the process ends with them.
    std::fflush(stdout);
    // Skips static destructors, so the shared page is never torn down. It need not flush stdio
    // buffers either, which is why stdout is flushed just before.
    std::_Exit(0);
}
