// Scanning: what a scan of the default world sees, name filters, blocking time, the advertising
// model and devices that come and go.
#include "ble_test_support.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

namespace trelvano::ble::test {
namespace {

using ScanTest = BleTest;

// Drops everything up to the first dash, which leaves the address. Without a dash, find() gives
// npos, adding 1 wraps to 0, and the whole id comes back.
std::string addressOf(const std::string& deviceId) { return deviceId.substr(deviceId.find('-') + 1); }

// The number fills the last two bytes of the address, so numbers from 0 to 65535 give distinct
// devices: 299 is 0x012B and ends in 01:2B. The array holds 17 characters and the terminator. The
// profile gets no services, which a scan does not need.
sim::DeviceProfile plainDevice(const std::string& name, int number) {
    sim::DeviceProfile profile;
    profile.name = name;
    char address[18];
    std::snprintf(address, sizeof address, "00:11:22:33:%02X:%02X", (number >> 8) & 0xFF, number & 0xFF);
    profile.address = address;
    return profile;
}

// Names are collected in a multiset so that a repeated name would show, and ids in a set whose
// size proves that the five are distinct.
TEST_F(ScanTest, DefaultWorldShowsThreeSensorsAKeyfobAndANamelessDevice) {
    const auto records = scan(100);
    std::multiset<std::string> names;
    std::set<std::string> ids;
    for (const ScanRecord& record : records) {
        names.insert(record.name);
        ids.insert(record.deviceId);
        EXPECT_EQ(std::string(record.deviceId).rfind("hci0-", 0), 0u) << record.deviceId;
        EXPECT_EQ(addressOf(record.deviceId).size(), 17u) << record.deviceId;
        EXPECT_GE(record.rssi, -90);
        EXPECT_LE(record.rssi, -40);
    }
    EXPECT_EQ(names, (std::multiset<std::string>{"", "Keyfob-7A", "Sensor_01", "Sensor_02", "Sensor_03"}));
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids.count(kSensor01), 1u);
    // Fixed RSSI: the same on every scan.
    const auto again = scan(100);
    ASSERT_EQ(again.size(), records.size());
    // Compares position by position, so it also relies on both scans listing the devices in the
    // same order.
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(again[i].rssi, records[i].rssi);
}

// The found count refers to the default world, so it changes whenever a device is added there or
// renamed.
struct FilterCase {
    const char* filter;
    size_t found;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << '"' << c.filter << '"'; }

class ScanFilterTest : public BleTest, public ::testing::WithParamInterface<FilterCase> {};

// strstr() finds an empty filter in any name, so the empty case passes the loop and rests on its
// count of 5.
TEST_P(ScanFilterTest, KeepsNamesThatContainTheFilter) {
    const auto records = scan(100, GetParam().filter);
    EXPECT_EQ(records.size(), GetParam().found);
    for (const ScanRecord& record : records) EXPECT_NE(std::strstr(record.name, GetParam().filter), nullptr);
}

// The filter matches anywhere in the name and minds the case: "_02" finds one sensor by the end of
// its name, while "sensor" finds none.
INSTANTIATE_TEST_SUITE_P(Filters, ScanFilterTest,
                         ::testing::Values(FilterCase{"", 5}, FilterCase{"Sensor_", 3}, FilterCase{"_02", 1},
                                           FilterCase{"fob", 1}, FilterCase{"sensor", 0},
                                           FilterCase{"Z", 0}));

TEST_F(ScanTest, FillsAtMostTheCapacity) {
    EXPECT_EQ(scan(100, "", 2).size(), 2u);
    EXPECT_EQ(scan(100, "", 0).size(), 0u);
    // A null array with a count of 5 must be treated as no room, and the count must be set to 0
    // rather than left as it was.
    int count = 5;
    ble.enumerateDevices(100, "", nullptr, &count);
    EXPECT_EQ(count, 0);
    ble.enumerateDevices(100, nullptr, nullptr, nullptr);  // nothing to fill: no crash
}

// The scan has to move the virtual clock by exactly 60 s, without the test waiting that long. The
// scan log keeps the requested times in milliseconds and in order.
TEST_F(ScanTest, BlocksForItsScanTimeOnTheVirtualClock) {
    const auto before = world.now();
    EXPECT_EQ(scan(60000).size(), 5u);
    EXPECT_EQ(world.now() - before, 60s);
    scan(2000);
    EXPECT_EQ(world.scans(), (std::vector<int>{60000, 2000}));
}

// Checks just a lower bound, as a busy machine may take longer than the 100 ms asked for. The
// steady clock is not disturbed by changes to the system time.
TEST_F(ScanTest, BlocksForItsScanTimeOnTheRealClock) {
    world.useVirtualClock(false);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(scan(100).size(), 5u);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 100ms);
}

TEST_F(ScanTest, ShortScansMissDevicesBetweenAdvertisingEvents) {
    world.removeAllDevices();
    const std::string id = world.addDevice(plainDevice("Slow", 1));  // advertises now, then every 100 ms
    // Moves the start of the next scan past the event that comes with adding the device; a scan
    // from 0 ms could see that one.
    world.advance(10ms);
    EXPECT_TRUE(scannedIds(50).empty());                         // 10 to 60 ms: no event
    EXPECT_EQ(scannedIds(100), (std::vector<std::string>{id}));  // 60 to 160 ms: the event at 100 ms
}

TEST_F(ScanTest, SeesADeviceThatAdvertisedOnlyPartOfTheScan) {
    // A sensor that restarts: it is silent, advertises for 10 ms from 30 ms on, then is silent again.
    auto firmware = std::make_shared<ScriptedFirmware>([](sim::FirmwareLink& link) {
        link.setAdvertising(false);
        // Capturing the link by reference refers to the link object itself, not to the parameter,
        // so it stays valid after the script returns. The link must live until both timers have
        // run.
        link.schedule(30ms, [&link] { link.setAdvertising(true); });
        link.schedule(40ms, [&link] { link.setAdvertising(false); });
    });
    world.removeAllDevices();
    const std::string id = world.addDevice(scriptedSensor("Sensor_09", "C4:7F:0E:21:5A:09", firmware));
    world.settle();
    // This scan lasts 100 ms and covers the stretch from 30 to 40 ms. The next one starts after
    // it, when the sensor is silent for good.
    EXPECT_EQ(scannedIds(100), (std::vector<std::string>{id}));
    EXPECT_TRUE(scannedIds(100).empty());
}

TEST_F(ScanTest, DevicesComeAndGoBetweenScans) {
    const std::string sensor2 = "hci0-C4:7F:0E:21:5A:02";
    // Asks for exactly one match, so a device listed twice fails the check just as a missing one
    // does.
    const auto has = [&](const std::string& id) {
        const auto ids = scannedIds();
        return std::count(ids.begin(), ids.end(), id) == 1;
    };
    world.removeDevice(sensor2);
    EXPECT_FALSE(has(sensor2));
    // The same address gives the same id as before the removal, which is why has() can look for
    // sensor2 again.
    world.addDevice(sim::sensorDevice("Sensor_02", "C4:7F:0E:21:5A:02", -61));
    EXPECT_TRUE(has(sensor2));
    world.setAdvertising(kKeyfob, false);
    EXPECT_FALSE(has(kKeyfob));
    world.setAdvertising(kKeyfob, true);
    EXPECT_TRUE(has(kKeyfob));

    world.setAdvertisedName(kSensor01, "Sensor_11");
    // The id stays the same under the new name, and the filter follows the name. If nothing is
    // found, at() throws and the test fails instead of reading past the end.
    EXPECT_EQ(scan(100, "Sensor_11").at(0).deviceId, kSensor01);
    EXPECT_TRUE(scan(100, "Sensor_01").empty());
}

// The two records may come in either order, so their ids are compared as sets.
TEST_F(ScanTest, SameNameUnderAnotherIdIsAnotherDevice) {
    const std::string twin = world.addDevice(sim::sensorDevice("Sensor_01", "C4:7F:0E:21:5A:F1", -65));
    const auto records = scan(100, "Sensor_01");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(std::set<std::string>({records[0].deviceId, records[1].deviceId}),
              (std::set<std::string>{kSensor01, twin}));
}

// The filters "NNN" and "LLL" each pick one of the two new devices. The 300-character name is cut
// to the size of the record's array less one, which leaves room for the terminator.
TEST_F(ScanTest, LongNamesArriveWholeUpToTheRecordsRoom) {
    const std::string name200(200, 'N');
    const std::string name300(300, 'L');
    world.addDevice(plainDevice(name200, 1));
    world.addDevice(plainDevice(name300, 2));
    EXPECT_EQ(std::string(scan(100, "NNN").at(0).name), name200);
    EXPECT_EQ(std::string(scan(100, "LLL").at(0).name), name300.substr(0, sizeof(ScanRecord::name) - 1));
}

TEST_F(ScanTest, ManyDevicesOverSeveralScans) {
    world.removeAllDevices();
    std::vector<std::string> first;
    for (int i = 0; i < 200; ++i)
        first.push_back(world.addDevice(plainDevice("Dev_" + std::to_string(i), i)));

    // With 200 devices and room for 128, the array must be filled with 128 different devices,
    // which the set of ids confirms.
    const auto capped = scan(100, "", 128);
    EXPECT_EQ(capped.size(), 128u);
    std::set<std::string> cappedIds;
    for (const ScanRecord& record : capped) cappedIds.insert(record.deviceId);
    EXPECT_EQ(cappedIds.size(), 128u);
    EXPECT_EQ(scan(100, "", 512).size(), 200u);

    // Half of them leave, 100 others arrive.
    for (int i = 0; i < 100; ++i) world.removeDevice(first[static_cast<size_t>(i)]);
    // Devices 100 to 199 stay and 200 to 299 arrive, so 200 are seen again. A count alone would
    // not show the exchange, so one that left and one that stayed are looked up by id.
    for (int i = 200; i < 300; ++i) world.addDevice(plainDevice("Dev_" + std::to_string(i), i));
    const auto ids = scannedIds();
    const std::set<std::string> seen(ids.begin(), ids.end());
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_EQ(seen.count(first[0]), 0u);
    EXPECT_EQ(seen.count(first[150]), 1u);
}

struct FailedScanCase {
    const char* name;
    std::function<void(sim::World&)> apply;
};

void PrintTo(const FailedScanCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class FailedScanTest : public BleTest, public ::testing::WithParamInterface<FailedScanCase> {};

// The count starts at 16, so 0 must be written by the call. Since the function returns no status,
// a failed scan looks the same as one that found nothing; in both cases the scan is still logged
// with its time.
TEST_P(FailedScanTest, ReportsCountZero) {
    GetParam().apply(world);
    int count = 16;
    std::vector<ScanRecord> records(16);
    ble.enumerateDevices(100, "", records.data(), &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(world.scans(), std::vector<int>{100});
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, FailedScanTest,
    ::testing::Values(FailedScanCase{"RadioOff", [](sim::World& w) { w.setRadioOn(false); }},
                      FailedScanCase{"NoLowEnergy", [](sim::World& w) { w.setLowEnergySupported(false); }},
                      FailedScanCase{"ScanFails", [](sim::World& w) { w.setScanFails(true); }},
                      FailedScanCase{"NoDevices", [](sim::World& w) { w.removeAllDevices(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trelvano::ble::test
