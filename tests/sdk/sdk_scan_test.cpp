// Start-up checks, the controller query, scanning, the cached device list and the device table.
// One process runs every case in order (the command server that QRX_SDK_Init starts lives as
// long as the process), on a "config.json" with free ports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sdk_test_support.h"

namespace trelvano::sdk::test {
namespace {

using testing::ElementsAre;
using testing::EndsWith;

// Drives the SDK's C functions against a simulated Bluetooth world and checks three results: the
// return value, the exact text printed to stdout and the contents of the device table. The
// environment writes the configuration before the first case runs. Each case then gets an emptied
// world and table from the fixture, places its own devices, scans with stdout captured, and reads
// the table through copies of its entries. Slot numbers in the checks rely on devices being heard
// in the order they were added.
class ConfigEnvironment : public testing::Environment {
public:
    void SetUp() override { writeConfig(configWithPorts(freeUdpPort(), freeUdpPort())); }
};
// Initialising this pointer registers the environment before main starts the tests. GoogleTest
// takes ownership of the object, so it must not be deleted here.
testing::Environment* const kConfig = testing::AddGlobalTestEnvironment(new ConfigEnvironment);

// A callback that does nothing, for cases that need an open connection but do not check its
// events.
void quietConnChange(void*, uint8_t) {}

// Both numbers become two hex digits: group 1 and i 127 give AA:00:00:00:01:7F. The casts keep
// each within one byte, so the 17 characters and the terminator fit the 18-byte buffer.
std::string address(int group, int i) {
    char text[18];
    std::snprintf(text, sizeof text, "AA:00:00:00:%02X:%02X", static_cast<unsigned char>(group),
                  static_cast<unsigned char>(i));
    return text;
}

class SdkScanTest : public testing::Test {
protected:
    void SetUp() override {
        // freshWorld leaves three sensors in place. They are removed so that counts and slot
        // numbers come from the case's own devices alone.
        world_ = &freshWorld();
        world_->removeAllDevices();
    }

    void addDevice(const std::string& name, const std::string& deviceAddress, int rssi = -50) {
        ble::sim::DeviceProfile profile;
        profile.name = name;
        profile.address = deviceAddress;
        profile.rssi = rssi;
        world_->addDevice(profile);
    }

    // n devices "<prefix>_<i>" at the addresses AA:00:00:00:<group>:<i>.
    void addDevices(const std::string& prefix, int group, int n) {
        for (int i = 0; i < n; ++i) addDevice(prefix + "_" + std::to_string(i), address(group, i));
    }

    // Returns what the scan printed. The return value is checked inside, so a caller that expects
    // a refusal calls QRX_SDK_ScanDevice itself.
    std::string scan(int scanMs = 1000) {
        return captureStdout([scanMs] { EXPECT_EQ(QRX_SDK_ScanDevice(scanMs), 0); });
    }

    int validEntries() {
        // Counts from slot 0 up to the first unused slot, so an entry behind a gap would not be
        // counted. The bound is tested first, which keeps the index inside the table when it is
        // full.
        int count = 0;
        while (count < QRX_SDK_MAX_DEVICES && tableEntry(count).valid) ++count;
        return count;
    }

    ble::sim::World* world_ = nullptr;
};

TEST_F(SdkScanTest, InitChecksTheControllerVersion) {
    struct Case {
        uint8_t code;
        int result;
        const char* controllerText;
        int versionAfter;
    };
    // In this order: the stored code is the last one recognised, so code 12 keeps 12.
    const Case cases[] = {
        {8, -1, "控制器版本为4.2\r\n[错误]需要蓝牙控制器版本为5.0", 9},
        {9, 0, "控制器版本为5.0\r\n", 10},
        {11, 0, "控制器版本为5.2\r\n", 12},
        {12, 0, "config file exist.\r\n\r\n", 12},
    };
    for (const Case& c : cases) {
        world_->setControllerVersion(c.code);
        // 99 is none of the expected results, so a value left unset cannot pass.
        int result = 99;
        const std::string out = captureStdout([&] { result = QRX_SDK_Init(); });
        EXPECT_EQ(result, c.result) << int{c.code};
        // Only the end of the text is compared, as Init prints other lines first. For code 12 the
        // text must end with the config line, which shows that no version line follows it.
        EXPECT_THAT(out, EndsWith(c.controllerText)) << int{c.code};
        int version = 0;
        captureStdout([&] { version = QRX_SDK_getHostControllerBleVersion(); });
        // A recognised code reads back as the code plus one, even when Init refuses it: 8 fails
        // but still gives 9. The 12 in the last row is left over from code 11, so that row depends
        // on the one before it.
        EXPECT_EQ(version, c.versionAfter) << int{c.code};
    }
}

TEST_F(SdkScanTest, InitFailsWithoutLowEnergyOrRadioAndKeepsTheTable) {
    addDevice("Alpha", address(0, 1));
    scan();
    world_->setLowEnergySupported(false);
    int result = 0;
    EXPECT_THAT(captureStdout([&] { result = QRX_SDK_Init(); }),
                EndsWith("控制器版本为5.1\r\n控制器不支持低功耗蓝牙!\r\n"));
    EXPECT_EQ(result, -1);
    // Low energy comes back before the radio goes off, so each refusal has a single cause and its
    // own message.
    world_->setLowEnergySupported(true);
    world_->setRadioOn(false);
    EXPECT_THAT(captureStdout([&] { result = QRX_SDK_Init(); }),
                EndsWith("控制器版本为5.1\r\n请打开系统蓝牙以确保正常使用！\r\n"));
    EXPECT_EQ(result, -1);
    // Alpha is still in slot 0 after two failed Inits; the successful one below is what clears the
    // table.
    EXPECT_EQ(tableEntry(0).valid, 1);

    world_->setRadioOn(true);
    captureStdout([&] { result = QRX_SDK_Init(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(tableEntry(0).valid, 0);
}

TEST_F(SdkScanTest, VersionIsFixed) {
    // The same number in decimal and in hex: 16777216 + 65536 + 5 * 256 = 16844032.
    EXPECT_EQ(QRX_SDK_getVersion(), 16844032);
    EXPECT_EQ(QRX_SDK_getVersion(), 0x01010500);
}

TEST_F(SdkScanTest, ScanListsTheScanAndTheCache) {
    addDevice("Alpha", "AA:00:00:00:00:01", -40);
    addDevice("", "AA:00:00:00:00:02", -50);
    // The two listings differ in one detail: the cache prints a space before dB and the scan does
    // not.
    const std::string cache =
        "----------------------------This time all ble: \n"
        "0:Alpha  AA:00:00:00:00:01  -40 dB  hci0-AA:00:00:00:00:01\r\n"
        "1:  AA:00:00:00:00:02  -50 dB  hci0-AA:00:00:00:00:02\r\n"
        "\n\n";
    const std::string scanned =
        "----------------------------This time scanned ble: \n"
        "0:Alpha  AA:00:00:00:00:01  -40dB  hci0-AA:00:00:00:00:01\r\n"
        "1:  AA:00:00:00:00:02  -50dB  hci0-AA:00:00:00:00:02\r\n";
    // The first scan marks both devices New. The second finds them cached and marks them with a
    // dash, while the cache listing stays the same.
    EXPECT_EQ(scan(), scanned + "-----Scan 2  New  New \n\n\n\n" + cache);
    EXPECT_EQ(scan(1500), scanned + "-----Scan 2  -  - \n\n\n\n" + cache);
    EXPECT_THAT(world_->scans(), ElementsAre(1000, 1500));

    ASSERT_EQ(validEntries(), 2);
    EXPECT_EQ(entryName(0), "Alpha");
    EXPECT_STREQ(tableEntry(0).deviceId, "hci0-AA:00:00:00:00:01");
    EXPECT_EQ(tableEntry(0).rssi, -40);
    EXPECT_EQ(entryName(1), "");
    EXPECT_STREQ(tableEntry(1).deviceId, "hci0-AA:00:00:00:00:02");
}

// Whether a second scan's device is new: a used slot with the same name or the same device id
// makes it known.
TEST_F(SdkScanTest, KnownNamesAndIdsAreNotCachedAgain) {
    struct Case {
        const char* what;
        std::string firstName;
        std::string secondName;
        std::string secondAddress;  // the first device is at AA:00:00:00:00:01
        const char* marker;
        std::vector<std::string> tableNames;
    };
    const Case cases[] = {
        {"same id, new name", "Alpha", "Beta", "AA:00:00:00:00:01", " - ", {"Alpha"}},
        {"same id, a name where there was none", "", "Beta", "AA:00:00:00:00:01", " - ", {"Beta"}},
        {"same name, new id", "Alpha", "Alpha", "AA:00:00:00:00:02", " - ", {"Alpha"}},
        {"no name, new id, a nameless device cached", "", "", "AA:00:00:00:00:02", " - ", {""}},
        {"no name, new id, none cached without name",
         "Alpha",
         "",
         "AA:00:00:00:00:02",
         " New ",
         {"Alpha", ""}},
    };
    for (const Case& c : cases) {
        // Clears the table too; otherwise names and ids cached by the previous row would make this
        // row's devices known.
        freshWorld().removeAllDevices();
        addDevice(c.firstName, "AA:00:00:00:00:01");
        scan();
        // With the first device gone, the second scan hears one device and its marker is the only
        // one printed.
        world_->removeDevice("hci0-AA:00:00:00:00:01");
        addDevice(c.secondName, c.secondAddress, -70);
        EXPECT_THAT(scan(), testing::HasSubstr("-----Scan 1 " + std::string(c.marker) + "\n\n")) << c.what;
        ASSERT_EQ(validEntries(), static_cast<int>(c.tableNames.size())) << c.what;
        for (size_t i = 0; i < c.tableNames.size(); ++i)
            EXPECT_EQ(entryName(int(i)), c.tableNames[i]) << c.what;
        // The second device sends -70, so -50 here shows that a known device does not refresh the
        // stored signal strength, even in the row where its name is filled in. In the last row the
        // new device goes to slot 1 and leaves slot 0 alone.
        EXPECT_EQ(tableEntry(0).rssi, -50) << c.what;
    }
}

TEST_F(SdkScanTest, LongNameIsListedWithItsFirst128Bytes) {
    const std::string name(200, 'N');
    addDevice(name, address(0, 1));
    // The printed line carries the full 200 bytes; only the table entry is cut.
    EXPECT_THAT(scan(), testing::HasSubstr("0:" + name + "  AA:00:00:00:00:01"));
    // tableEntry returns a copy; binding it to a const reference keeps that copy alive to the end
    // of the case.
    const BLEDevices_TypeDef& entry = tableEntry(0);
    EXPECT_EQ(entryName(0), name.substr(0, 128));
    // The zeros after byte 127 also end the string that entryName reads.
    for (size_t i = 128; i < sizeof entry.name; ++i) ASSERT_EQ(entry.name[i], 0) << i;
}

// 360 bytes: "Sensor_01" and 117 three-byte characters. The table's 128 bytes end inside the 40th
// character, the scan record's 259 inside the 84th: both are cut before it.
TEST_F(SdkScanTest, LongNameIsCutWhereACharacterBegins) {
    std::string name = "Sensor_01";
    for (int i = 0; i < 117; ++i) name += "\xE4\xBC\xA0";  // U+4F20
    ASSERT_EQ(name.size(), 360u);
    addDevice(name, address(0, 1));
    const std::string listed = name.substr(0, 258);
    EXPECT_THAT(scan(), testing::HasSubstr("0:" + listed + "  AA:00:00:00:00:01"));
    const BLEDevices_TypeDef& entry = tableEntry(0);
    EXPECT_EQ(entryName(0), name.substr(0, 126));
    for (size_t i = 126; i < sizeof entry.name; ++i) ASSERT_EQ(entry.name[i], 0) << i;
    const std::string out = captureStdout([] {
        EXPECT_EQ(QRX_SDK_ConnectDeviceByIndex(0, quietConnChange), 0);
        EXPECT_EQ(QRX_SDK_DisconnectDeviceByIndex(0), 0);
    });
    EXPECT_THAT(out, testing::HasSubstr("Device connect " + name.substr(0, 126) + ", DeviceHandle:"));
    EXPECT_THAT(out, testing::HasSubstr("Device disconnect " + name.substr(0, 126) + ", handle "));
    // The cached name, as the scan listed it, names the device.
    captureStdout([&] {
        EXPECT_EQ(
            QRX_SDK_ConnectDeviceByName(listed.c_str(), static_cast<int>(listed.size()), quietConnChange), 0);
    });
}

TEST_F(SdkScanTest, NewDevicesStopAtTheLastSlotAndLaterWrapToSlotZero) {
    addDevices("Old", 1, 125);
    scan();
    ASSERT_EQ(validEntries(), 125);

    // The old devices leave the air but stay cached. Left in place, they would make 130 with the
    // new ones, more than the 128 a scan reports.
    world_->removeAllDevices();
    addDevices("New", 2, 5);
    // Slots 125 to 127 are free, so New_0 to New_2 are stored. The other two are marked New
    // although no slot took them.
    EXPECT_THAT(scan(), testing::HasSubstr("-----Scan 5  New  New  New  New  New \n\n"));
    ASSERT_EQ(validEntries(), 128);
    EXPECT_EQ(entryName(124), "Old_124");
    EXPECT_EQ(entryName(125), "New_0");
    EXPECT_EQ(entryName(126), "New_1");
    EXPECT_EQ(entryName(127), "New_2");

    // The two that did not fit are still new; the full cache takes them from slot 0.
    EXPECT_THAT(scan(), testing::HasSubstr("-----Scan 5  -  -  -  New  New \n\n"));
    EXPECT_EQ(entryName(0), "New_3");
    EXPECT_EQ(entryName(1), "New_4");
    EXPECT_EQ(entryName(2), "Old_2");
    EXPECT_EQ(entryName(127), "New_2");
}

TEST_F(SdkScanTest, FullCacheOverwritesSlotZeroAndKeepsItsConnectionFields) {
    addDevices("Dev", 1, 128);
    scan();
    ASSERT_EQ(validEntries(), 128);
    captureStdout([] { ASSERT_EQ(QRX_SDK_ConnectDeviceByIndex(0, quietConnChange), 0); });
    // Copied before the next scan overwrites slot 0, so that the handle can be compared
    // afterwards.
    void* const handle = tableEntry(0).devHandle;

    // A scan reports at most 128 devices: one leaves, so the newcomer is heard.
    world_->removeDevice("hci0-" + address(1, 127));
    addDevice("Newcomer", address(3, 0), -33);
    scan();
    const BLEDevices_TypeDef& entry = tableEntry(0);
    EXPECT_EQ(entryName(0), "Newcomer");
    EXPECT_STREQ(entry.deviceId, "hci0-AA:00:00:00:03:00");
    EXPECT_EQ(entry.rssi, -33);
    // Name, id and signal strength now belong to the newcomer, while the connected flag and the
    // handle are still those set by connecting Dev_0.
    EXPECT_EQ(entry.connected, 1);
    EXPECT_EQ(valueOf(entry.devHandle), handle);
    EXPECT_EQ(entryName(1), "Dev_1");
}

TEST_F(SdkScanTest, RefusedAndEmptyScans) {
    addDevice("Alpha", address(0, 1));
    scan();
    // A zero or negative duration is refused without any output.
    for (int scanMs : {0, -5}) {
        int result = 0;
        EXPECT_EQ(captureStdout([&] { result = QRX_SDK_ScanDevice(scanMs); }), "");
        EXPECT_EQ(result, -1);
    }
    world_->setRadioOn(false);
    int result = 0;
    EXPECT_EQ(captureStdout([&] { result = QRX_SDK_ScanDevice(1000); }), "请先打开系统蓝牙！\r\n");
    EXPECT_EQ(result, -1);
    // Just the first scan reached the simulated controller; the three refused calls started none.
    EXPECT_THAT(world_->scans(), ElementsAre(1000));

    world_->setRadioOn(true);
    world_->setScanFails(true);
    // A scan that fails in the controller still returns 0, which scan() checks. It reports no
    // devices and lists the cache unchanged.
    EXPECT_EQ(scan(),
              "----------------------------This time scanned ble: \n-----Scan 0 \n\n\n\n"
              "----------------------------This time all ble: \n"
              "0:Alpha  AA:00:00:00:00:01  -50 dB  hci0-AA:00:00:00:00:01\r\n\n\n");
    EXPECT_EQ(validEntries(), 1);
}

// Reset and Init close what is open before they forget it, so no connection outlives its entry.
TEST_F(SdkScanTest, ResetAndInitCloseOpenDevicesFirst) {
    addDevice("Alpha", address(0, 1));
    addDevice("Beta", address(0, 2));
    const std::string beta = "hci0-" + address(0, 2);
    const BLEDevices_TypeDef empty{};
    // Both functions must have the same effect. The second pass starts from the table the first
    // one emptied, so its scan fills slots 0 and 1 again.
    for (const auto& forget : std::vector<std::function<int()>>{QRX_SDK_resetCachedDevice, QRX_SDK_Init}) {
        scan();
        // Index 1 is Beta, the second device added.
        captureStdout([] { ASSERT_EQ(QRX_SDK_ConnectDeviceByIndex(1, quietConnChange), 0); });
        int result = -1;
        captureStdout([&] { result = forget(); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(world_->openConnections(beta), 0);
        for (int i = 0; i < QRX_SDK_MAX_DEVICES; ++i) {
            const BLEDevices_TypeDef entry = tableEntry(i);
            // Compares whole entries byte by byte, so a leftover name, handle or flag in any slot
            // fails.
            ASSERT_EQ(std::memcmp(&entry, &empty, sizeof empty), 0) << i;
        }
    }
    // Beta is found again after Init and must be listed as not connected.
    scan();
    EXPECT_EQ(entryName(0), "Alpha");
    EXPECT_EQ(tableEntry(1).connected, 0);
}

}  // namespace
}  // namespace trelvano::sdk::test
