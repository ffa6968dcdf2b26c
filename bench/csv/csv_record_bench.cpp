// Recording speed of the real-time panel's widest row: time, frame number and every data group
// but the magnetometer-calibration status, with the records built on the heap per row as the
// panel builds them.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "frames/csv_item_builders.h"
#include "zqcsv/zqcsv.h"

namespace {

// The record is owned by this call and freed when it returns, so each item costs one allocation
// and one release inside the timed loop.
template <class Record>
void add(ZQCSV_Handle* handle, std::unique_ptr<Record> record) {
    ZQCSV_AddItem(handle, csvItemRef(*record));
}

// Derives three different values from one base, so the columns of a group don't repeat the same
// text: a base of 2 gives x 2.125, y 1.5 and z 4.
template <class Record>
std::unique_ptr<Record> axes(CsvItemType code, float base) {
    auto item = std::make_unique<Record>(code);
    item->unit = 1;
    item->x = base + 0.125f;
    item->y = base - 0.5f;
    item->z = base * 2;
    return item;
}

// Serves the records that are constructed without an item code, unlike those of axes(). The caller
// names Record and the compiler deduces Value, so the frame number goes in as an int and the
// scalar as a float.
template <class Record, class Value>
std::unique_ptr<Record> single(Value value) {
    auto item = std::make_unique<Record>();
    item->unit = 1;
    item->value = value;
    return item;
}

std::unique_ptr<CsvItemByte> byteItem(CsvItemType code, int32_t value) {
    auto item = std::make_unique<CsvItemByte>(code);
    item->unit = 1;
    item->value = value;
    return item;
}

std::unique_ptr<CsvItemAttitude> attitude(uint8_t unit, float a, float b, float c, float d) {
    auto item = std::make_unique<CsvItemAttitude>();
    item->unit = unit;
    item->v[0] = a;
    item->v[1] = b;
    item->v[2] = c;
    item->v[3] = d;
    return item;
}

void writeWidestRow(ZQCSV_Handle* handle, int frame) {
    // Runs from 0 to 0.999 and starts over every 1000 frames, so the values change from row to row
    // but stay in a narrow range: frame 1234 gives 0.234.
    const float f = static_cast<float>(frame % 1000) * 0.001f;
    auto time = std::make_unique<CsvItemTime>();
    time->unit = 1;
    // Each frame moves the time on by 10 ms: frame 1234 gives second 12 and millisecond 340. The
    // seconds wrap after 6000 frames while the minute stays at 7.
    std::snprintf(time->text, sizeof time->text, "%d-%02d-%02d %02d:%02d:%02d:%03d", 2024, 3, 5, 14, 7,
                  (frame / 100) % 60, (frame % 100) * 10);

    ZQCSV_StartNewLine(handle);
    add(handle, std::move(time));
    add(handle, single<CsvItemFrameNumber>(frame));
    add(handle, attitude(3, 0.7071068f, 0.0f, 0.7071068f - f, f));
    add(handle, attitude(1, 12.345f + f, -67.89f, 179.5f - f, 0));
    add(handle, axes<CsvItemVector3>(CsvItemType::Accel, f));
    add(handle, axes<CsvItemVector3>(CsvItemType::Gyro, 100 * f));
    add(handle, axes<CsvItemMag>(CsvItemType::Mag, 250 + f));
    add(handle, axes<CsvItemVector3>(CsvItemType::LinearAccel, -f));
    add(handle, axes<CsvItemVector3>(CsvItemType::AccelRaw, 1 + f));
    add(handle, axes<CsvItemVector3>(CsvItemType::GyroRaw, -100 * f));
    add(handle, axes<CsvItemMag>(CsvItemType::MagRaw, -250 - f));
    add(handle, single<CsvItemScalar>(101325.0f + f));
    add(handle, byteItem(CsvItemType::Temperature, 25));
    add(handle, byteItem(CsvItemType::Battery, 87));
    ZQCSV_EndLine(handle);
}

void BM_RecordWidestRealTimeRow(benchmark::State& state) {
    // mkstemp needs the six X at the very end of the name and replaces them in place, so the
    // string must be writable and path holds the real name afterwards.
    std::string path = (std::filesystem::temp_directory_path() / "zqcsv-bench-XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        state.SkipWithError("cannot create a temporary file");
        return;
    }
    // Only the unique name is needed from here on, as the recorder is given the path and not the
    // descriptor.
    close(fd);
    ZQCSV_Handle* handle = nullptr;
    if (ZQCSV_Init(path.c_str(), static_cast<int>(path.size()), &handle) != 0) {
        state.SkipWithError("cannot open the recording");
        std::filesystem::remove(path);
        return;
    }

    int frame = 0;
    for (auto _ : state) writeWidestRow(handle, frame++);

    // Comes before file_size() below, so that whatever closing still writes is in the byte count,
    // and outside the loop, so that it is not timed.
    ZQCSV_DeInit(handle);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(std::filesystem::file_size(path)));
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    std::filesystem::remove(path);
}
BENCHMARK(BM_RecordWidestRealTimeRow);

}  // namespace

BENCHMARK_MAIN();
