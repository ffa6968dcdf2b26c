// Scans against BlueZ's discovery as it really runs: beside another program that keeps discovery
// on (BlueZ's RSSI threshold), with names that come on their own, and with several adapters.
#include "bluez_fixture.h"
#include "other_client.h"

#include "bluez/bluez_central.h"

#include <cstdlib>

namespace trelvano::ble::test {
namespace {

const std::string kDongleSensor = "hci1-C4:7F:0E:21:5A:21";
constexpr const char* kAdapterSetting = "TRELVANO_BLUEZ_ADAPTER";

std::string nameIn(const std::vector<ScanRecord>& records, const std::string& deviceId) {
    for (const ScanRecord& record : records) {
        if (record.deviceId == deviceId) return record.name;
    }
    return "(not listed)";
}

struct OtherDiscoveryCase {
    const char* name;
    bool filterRefused;  // as on a kernel without service discovery: BlueZ's threshold stays on
};

void PrintTo(const OtherDiscoveryCase& c, std::ostream* os) { *os << c.name; }

class OtherDiscoveryTest : public BluezTest, public ::testing::WithParamInterface<OtherDiscoveryCase> {};

// While a desktop panel keeps discovery on, BlueZ reports an RSSI that moved less than 8 dBm only
// to a discovery with a proximity filter, and forgets RSSIs only when the last client stops.
TEST_P(OtherDiscoveryTest, EveryAdvertisingDeviceIsListed) {
    fake.refuseDiscoveryFilter(GetParam().filterRefused);
    OtherClient panel(privateBus().address());
    ASSERT_TRUE(panel.startDiscovery(FakeBluez::adapterPath(kSensor01)));
    fake.discover(500ms);  // the panel's discovery hears every device
    world.settle();
    for (int scan = 0; scan < 5; ++scan) {
        EXPECT_EQ(scannedIds(1000).size(), 5u) << "scan " << scan;
    }
    // The panel's own session outlived every one of the scans'.
    EXPECT_TRUE(panel.stopDiscovery(FakeBluez::adapterPath(kSensor01)));
}

INSTANTIATE_TEST_SUITE_P(Filters, OtherDiscoveryTest,
                         ::testing::Values(OtherDiscoveryCase{"ProximityFilter", false},
                                           OtherDiscoveryCase{"FilterRefused", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LateNameCase {
    const char* name;
    bool objectKnown;  // BlueZ has the device's object already (without a name), or adds it now
};

void PrintTo(const LateNameCase& c, std::ostream* os) { *os << c.name; }

class LateNameTest : public BluezTest, public ::testing::WithParamInterface<LateNameCase> {};

TEST_P(LateNameTest, NameThatComesOnItsOwnDuringTheScanReachesTheRecord) {
    if (!GetParam().objectKnown) fake.forget(kSensor01);
    fake.nameLater(kSensor01);
    const auto records = scan(100);
    EXPECT_EQ(nameIn(records, kSensor01), "Sensor_01");
    EXPECT_EQ(nameIn(records, kSensor02), "Sensor_02");
}

INSTANTIATE_TEST_SUITE_P(Objects, LateNameTest,
                         ::testing::Values(LateNameCase{"ObjectKnown", true},
                                           LateNameCase{"ObjectAdded", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second adapter, hci1, with a sensor of its own.
class AdapterTest : public BluezTest {
protected:
    void SetUp() override {
        BluezTest::SetUp();
        fake.addAdapter("hci1");
        sim::DeviceProfile dongleSensor = sim::sensorDevice("Sensor_21", "C4:7F:0E:21:5A:21", -48);
        dongleSensor.adapter = "hci1";
        ASSERT_EQ(world.addDevice(dongleSensor), kDongleSensor);
    }
    void TearDown() override {
        unsetenv(kAdapterSetting);
        BluezTest::TearDown();
    }
};

TEST_F(AdapterTest, FirstPoweredAdapterServesAndItsIdsKeepItsName) {
    fake.setAdapterPowered("hci0", false);
    world.settle();
    EXPECT_TRUE(ble.isRadioOn());
    std::string why;
    EXPECT_TRUE(bluez::bluezAdapterAvailable(why));
    EXPECT_EQ(why, "BlueZ adapter hci1");
    EXPECT_EQ(scannedIds(), std::vector<std::string>{kDongleSensor});
    DeviceHandle sensor = open(kDongleSensor);
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(services(sensor), kSensorServices);
    // Powered on again, hci0 is the first powered adapter once more.
    fake.setAdapterPowered("hci0", true);
    world.settle();
    EXPECT_EQ(scannedIds().size(), 5u);
}

TEST_F(AdapterTest, SettingPicksTheAdapterEvenWhenItIsOff) {
    setenv(kAdapterSetting, "hci1", 1);
    EXPECT_EQ(scannedIds(), std::vector<std::string>{kDongleSensor});
    fake.setAdapterPowered("hci1", false);
    world.settle();
    EXPECT_FALSE(ble.isRadioOn());
    EXPECT_TRUE(scan(100).empty());
    setenv(kAdapterSetting, "hci7", 1);
    std::string why;
    EXPECT_FALSE(bluez::bluezAdapterAvailable(why));
    EXPECT_EQ(why, "BlueZ has no adapter hci7");
    setenv(kAdapterSetting, "hci0", 1);
    EXPECT_EQ(scannedIds().size(), 5u);
}

}  // namespace
}  // namespace trelvano::ble::test
