// Notifications of a simulated sensor through the program's notification path: the SDK's
// callback, the per-device queue, the pump thread, the 50 ms timer and the nine command panels
// of the device tab, of which the LED panel decodes its replies.
// - Throughput: notifications handed to the callback from another thread as fast as it takes
//   them; notifications_per_s counts those that reached the panels. With reply lines the LED
//   panel decodes and shows every one; with 93-byte data frames every panel only tests the code.
// - CpuAt100Hz: a sensor on the real clock streams 93-byte frames at 100 Hz for ten seconds; the
//   CPU share of one core used by the pump thread, the GUI thread and the whole process.
// The GUI runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <TrelvanoBle_SDK.h>
#include <benchmark/benchmark.h>
#include <trelvano/ble/sim.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/ble_feature_widget.h"
#include "device/ble_service_widget.h"
#include "device_table.h"
#include "quietly.h"
#include "support/notify_maps.h"
#include "thread_cpu.h"

namespace {

using namespace std::chrono_literals;
namespace sim = trelvano::ble::sim;

// Sensor_01 connected, with its device tab open; the row and the tab.
struct OpenTab {
    int row = -1;
    std::unique_ptr<BleServiceWidget> tab;
    BleFeatureWidget* notifyPanel = nullptr;
    std::uint64_t lines = 0;  // lines handed to the command panels
};

std::unique_ptr<OpenTab> openSensorTab(bool virtualClock) {
    auto open = std::make_unique<OpenTab>();
    quietly([&] {
        sim::world().reset();
        sim::world().useVirtualClock(virtualClock);
        QRX_SDK_resetCachedDevice();
        QRX_SDK_ScanDevice(1000);
        open->row = deviceRow("Sensor_01");
        if (open->row < 0 || QRX_SDK_ConnectDeviceByIndex(open->row, nullptr) != 0) {
            open->row = -1;
            return;
        }
        open->tab = std::make_unique<BleServiceWidget>();
        open->tab->setName(QStringLiteral("Sensor_01"));
        open->tab->setDevice(QRX_SDK_getBleDevs(), open->row);
        open->tab->show();
    });
    if (open->row < 0) return open;
    for (BleFeatureWidget* panel : open->tab->findChildren<BleFeatureWidget*>()) {
        open->notifyPanel = panel;  // the last one: 0x000B
    }
    OpenTab* counted = open.get();
    QObject::connect(open->notifyPanel, &BleFeatureWidget::rxNewFrameList, open->notifyPanel,
                     [counted](const QStringList& sl) { counted->lines += sl.size(); });
    return open;
}

void closeTab(std::unique_ptr<OpenTab> open) {
    quietly([&] {
        QRX_SDK_DisconnectDeviceByIndex(open->row);
        open->tab.reset();
        sim::world().reset();
    });
}

void Throughput(benchmark::State& state) {
    const bool replies = state.range(0) == 1;
    constexpr int kBurst = 100000;  // long enough that the 50 ms timer's tick hardly counts
    std::unique_ptr<OpenTab> open = openSensorTab(true);
    if (open->row < 0) {
        state.SkipWithError("Sensor_01 could not be connected");
        return;
    }
    BLENotifyContext_TypeDef context{};
    context.devHandle = QRX_SDK_getBleDevs()[open->row].devHandle;
    std::vector<std::uint8_t> notification =
        replies ? std::vector<std::uint8_t>{0x04, 0x01} : std::vector<std::uint8_t>(93, 0x2F);
    std::uint64_t delivered = 0;
    for (auto _ : state) {
        const std::uint64_t target = open->lines + kBurst;
        std::thread device([&] {
            for (int n = 0; n < kBurst; ++n) {
                FunNotifyReadCallBack(&context, notification.data(),
                                      static_cast<std::uint32_t>(notification.size()));
            }
        });
        while (open->lines < target) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        device.join();
        delivered += kBurst;
    }
    state.counters["notifications_per_s"] =
        benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
    closeTab(std::move(open));
}
BENCHMARK(Throughput)->ArgName("replies")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void CpuAt100Hz(benchmark::State& state) {
    std::unique_ptr<OpenTab> open = openSensorTab(false);
    if (open->row < 0) {
        state.SkipWithError("Sensor_01 could not be connected");
        return;
    }
    const int service = serviceIndex(open->row, sim::kSensorService);
    const std::uint8_t request[] = {0x2D, 100, 0x3F, 0x1E};
    quietly([&] { QRX_SDK_getBleWriteResult(open->row, service, 0, request, sizeof request); });
    QEventLoop warmUp;
    QTimer::singleShot(1000, &warmUp, &QEventLoop::quit);
    warmUp.exec();

    double pump = 0, gui = 0, process = 0, seconds = 0;
    std::uint64_t lines = 0;
    for (auto _ : state) {
        const double pumpBefore = threadCpuSeconds("notify pump");
        const double guiBefore = threadCpuSeconds("", true);
        const double processBefore = processCpuSeconds();
        const std::uint64_t linesBefore = open->lines;
        const auto start = std::chrono::steady_clock::now();
        QEventLoop run;
        QTimer::singleShot(10000, &run, &QEventLoop::quit);
        run.exec();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        pump += threadCpuSeconds("notify pump") - pumpBefore;
        gui += threadCpuSeconds("", true) - guiBefore;
        process += processCpuSeconds() - processBefore;
        lines += open->lines - linesBefore;
    }
    state.counters["lines_per_s"] = static_cast<double>(lines) / seconds;
    state.counters["pump_cpu_pct"] = 100 * pump / seconds;
    state.counters["gui_cpu_pct"] = 100 * gui / seconds;
    state.counters["process_cpu_pct"] = 100 * process / seconds;
    closeTab(std::move(open));
}
BENCHMARK(CpuAt100Hz)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The offscreen platform says for every window that it cannot pass size hints on.
void dropPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!message.contains(QLatin1String("propagateSizeHints"))) {
        qt_message_output(type, context, message);
    }
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(dropPlatformNotes);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
