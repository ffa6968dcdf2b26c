// Connecting, discovery, disconnecting, notification registration, writes and reads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <trelvano/pointer_text.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include <trelvano/ble/bluez.h>
#include "backend_under_test.h"
#include "sdk_test_support.h"

namespace trelvano::sdk::test {
namespace {

using ble::sim::Fault;
using testing::ElementsAre;
using testing::HasSubstr;

// An id is the adapter, a dash and the device's address. makeSensor1Echo builds its device with
// the address that ends in 01, so faults, removals and connection counts keyed by kSensor1 apply
// to the echoing device as well.
constexpr const char* kSensor1 = "hci0-C4:7F:0E:21:5A:01";
// Belongs to Sensor_02, which the scan caches at index 1.
constexpr const char* kSensor2 = "hci0-C4:7F:0E:21:5A:02";

// A null callback would select the SDK's printing default. Passing this one keeps
// connection-change lines out of captured text that tests compare exactly.
void quietConnChange(void*, uint8_t) {}

// Echoes every write to the command characteristic as a notification.
class EchoFirmware : public ble::sim::Firmware {
public:
    // The link is borrowed, not owned. onWrite uses it without a null check, so attach has to run
    // before the first write arrives.
    void attach(ble::sim::FirmwareLink& link) override { link_ = &link; }
    // The bytes go back unchanged with the same length, an empty write included. That makes one
    // accepted write equal one notification, which the counting tests rely on.
    void onWrite(const uint8_t* data, size_t length) override { link_->notify(data, length); }

private:
    ble::sim::FirmwareLink* link_ = nullptr;
};

// One call of a notification callback, stored so that the test can examine it after the callback
// has returned.
struct Notification {
    // Kept for comparing identity between notifications; the fields are read from contextCopy
    // instead.
    BLENotifyContext_TypeDef* context;
    // Taken during the callback, so the values stay readable even if the SDK later changes or
    // releases its own context, for instance after a disconnect.
    BLENotifyContext_TypeDef contextCopy;
    std::vector<uint8_t> data;
    // The Id of the recordNotification instance that ran, which tells the first registered
    // callback from a later one.
    int callback;
};

// Guards g_notifications, so a callback running on another thread cannot append while a test is
// taking the list.
std::mutex g_notificationsMutex;
std::vector<Notification> g_notifications;

// The SDK takes a plain function pointer, which cannot capture anything. The template argument
// gives each Id its own function and address, and the function stamps that Id on what it records.
template <int Id>
void recordNotification(BLENotifyContext_TypeDef* context, const uint8_t* data, uint32_t length) {
    std::lock_guard<std::mutex> lock(g_notificationsMutex);
    // The payload is copied because the pointer is only relied on during the call. A length of 0
    // yields an empty vector.
    g_notifications.push_back({context, *context, std::vector<uint8_t>(data, data + length), Id});
}

// Moving the list out under the lock leaves the global empty, so each call returns just what
// arrived since the previous one. Call settle() first when notifications may still be on their
// way.
std::vector<Notification> takeNotifications() {
    std::lock_guard<std::mutex> lock(g_notificationsMutex);
    return std::move(g_notifications);
}

class SdkConnectTest : public testing::Test {
protected:
    // The order matters: the world has to exist before the scan can find its devices. The recorded
    // notifications are global and outlive a fixture, so leftovers of an earlier test are dropped
    // here.
    void SetUp() override {
        world_ = &freshWorld();
        takeNotifications();
        scanAll();
    }

    // Caches Sensor_01 to Sensor_03 at 0 to 2.
    void scanAll() {
        // ASSERT_EQ inside a lambda returns from the lambda alone. A failed scan is reported as a
        // failure, yet the calling test carries on.
        captureStdout([] { ASSERT_EQ(QRX_SDK_ScanDevice(1000), 0); });
    }

    // An echoing sensor in place of Sensor_01, so that writes come back as notifications.
    void makeSensor1Echo() {
        // Reuses Sensor_01's name and address, so the entry cached at index 0 still fits and no
        // new scan is needed. Call it before connecting, since the firmware belongs to the device
        // that gets connected.
        auto profile = ble::sim::sensorDevice("Sensor_01", "C4:7F:0E:21:5A:01", -52);
        profile.firmware = std::make_shared<EchoFirmware>();
        world_->addDevice(profile);
    }

    // Opens the entry with its output swallowed. As in scanAll, a failed assertion leaves just the
    // lambda, so later expectations of the test still run.
    void connect(int index) {
        captureStdout([index] { ASSERT_EQ(QRX_SDK_ConnectDeviceByIndex(index, quietConnChange), 0); });
    }

    // Reads the handle from the table at the moment of the call. A disconnect sets that field to
    // null, so a test that needs the text afterwards has to fetch it beforehand.
    std::string handleText(int index) { return pointerText(tableEntry(index).devHandle); }

    // Not owned; SetUp points it at the world that freshWorld() returns for the current test.
    ble::sim::World* world_ = nullptr;
};

TEST_F(SdkConnectTest, ConnectDiscoversServicesCharacteristicsAndMtu) {
    // Has to precede the connect: over BlueZ the GAP service would otherwise be listed without its
    // characteristics, and the two READ entries expected below would be missing.
    ble::test::exportClaimedServices();
    // Starts at a value that is not success, so the check cannot pass unless the call's result was
    // stored.
    int result = -1;
    const std::string out = captureStdout([&] { result = QRX_SDK_ConnectDeviceByIndex(0, quietConnChange); });
    ASSERT_EQ(result, 0);
    const BLEDevices_TypeDef& entry = tableEntry(0);
    ASSERT_NE(valueOf(entry.devHandle), nullptr);
    // One word per property in table order: READ READ comes from the two characteristics of
    // 0x1800, NOTIFY from 0x1801, and WRITE NOTIFY from the two of 0x000A. The MTU and the end
    // marker follow once discovery is complete.
    EXPECT_EQ(out, "Device connect Sensor_01, DeviceHandle:" + handleText(0) +
                       "\r\nREAD READ NOTIFY WRITE NOTIFY MTU:247\r\n/****End****/\r\n");
    EXPECT_EQ(entry.connected, 1);
    EXPECT_EQ(entry.notifyRegistered, 0);
    EXPECT_EQ(entry.mtu, 247);
    ASSERT_EQ(entry.serviceCount, 3);
    // The order is part of the contract, because callers address a service by its position. Index
    // 2 in the write and registration calls of these tests means 0x000A.
    EXPECT_THAT(std::vector<uint16_t>(entry.serviceUuids, entry.serviceUuids + 3),
                ElementsAre(0x1800, 0x1801, 0x000A));
    const BLEService_TypeDef& access = entry.services[0];
    EXPECT_EQ(access.charCount, 2);
    EXPECT_EQ(access.charUuids[0], 0x2A00);
    EXPECT_EQ(access.charUuids[1], 0x2A01);
    EXPECT_EQ(access.charProps[0].read, 1);
    EXPECT_EQ(access.charProps[0].write, 0);
    const BLEService_TypeDef& sensor = entry.services[2];
    EXPECT_EQ(sensor.charCount, 2);
    // Position 0 is the writable 0x000C and position 1 the notifying 0x000B. Hence writes use (0,
    // 2, 0) and registrations (0, 2, 1), and sorting by UUID would swap them.
    EXPECT_EQ(sensor.charUuids[0], 0x000C);
    EXPECT_EQ(sensor.charUuids[1], 0x000B);
    EXPECT_EQ(sensor.charProps[0].write, 1);
    EXPECT_EQ(sensor.charProps[0].notify, 0);
    EXPECT_EQ(sensor.charProps[1].notify, 1);
    EXPECT_EQ(world_->openConnections(kSensor1), 1);
}

TEST_F(SdkConnectTest, DefaultConnectionCallbackPrintsBothChanges) {
    // settle() runs inside the capture so that text printed by the callback during it still lands
    // in out.
    std::string out = captureStdout([this] {
        ASSERT_EQ(QRX_SDK_ConnectDeviceByIndex(1, nullptr), 0);
        world_->settle();
    });
    // Fetched while the connection is open, because the Disconnected line must name the same
    // handle and the table no longer holds it after the disconnect.
    const std::string handle = handleText(1);
    EXPECT_THAT(out, HasSubstr("\r\n[FunDevConnChange]DeviceHandle:" + handle + " status: Connected\r\n"));
    out = captureStdout([this] {
        ASSERT_EQ(QRX_SDK_DisconnectDeviceByIndex(1), 0);
        world_->settle();
    });
    EXPECT_THAT(out, HasSubstr("\r\n[FunDevConnChange]DeviceHandle:" + handle + " status: Disconnected\r\n"));
}

// A connection change as a callback saw it, with what the device table held for its handle then.
struct ConnChange {
    // Points at kOwnCallback or kListener, so comparing the pointers is enough to tell who was
    // called.
    const char* heardBy;
    void* handle;
    uint8_t status;
    int entryConnected;  // -1: no entry held the handle
    int entryServices;
};

// Guards g_connChanges between the recording callbacks and takeConnChanges.
std::mutex g_connChangesMutex;
std::vector<ConnChange> g_connChanges;

// The name is a template argument for the same reason as the Id of recordNotification: a plain
// function pointer has no room for it. One body thus serves as both the connection's own callback
// and the listener.
template <const char* Name>
void recordConnChange(void* handle, uint8_t status) {
    // Starts as "no entry found" with -1 and 0 services; the loop overwrites both when a table
    // entry holds the handle.
    ConnChange change{Name, handle, status, -1, 0};
    const BLEDevices_TypeDef* table = QRX_SDK_getBleDevs();
    // Looks the handle up while the callback is running, which shows what the table held at that
    // instant rather than after the connect or disconnect had finished.
    for (int i = 0; i < QRX_SDK_MAX_DEVICES; ++i) {
        if (table[i].devHandle != handle) continue;
        change.entryConnected = table[i].connected;
        change.entryServices = table[i].serviceCount;
        break;
    }
    // Locked just for the append; the table lookup above happens outside the lock.
    std::lock_guard<std::mutex> lock(g_connChangesMutex);
    g_connChanges.push_back(change);
}

// Works like takeNotifications: the list is handed over and left empty, so each step of a test
// sees its own changes.
std::vector<ConnChange> takeConnChanges() {
    std::lock_guard<std::mutex> lock(g_connChangesMutex);
    return std::move(g_connChanges);
}

// Named arrays with static storage, since a string literal cannot be a template argument. Each has
// one address, which makes the pointer comparisons on heardBy valid.
constexpr char kOwnCallback[] = "own";
constexpr char kListener[] = "listener";

// The listener hears the changes of every connection, the command server's included, after the
// connection's own callback; status 1 only once the entry is filled.
TEST_F(SdkConnectTest, ListenerHearsEveryConnectionChangeAfterTheConnectionsOwn) {
    // SetUp clears the notifications but not this list, so changes recorded by an earlier test are
    // discarded here.
    takeConnChanges();
    QRX_SDK_registConnChangeListener(recordConnChange<kListener>);
    captureStdout([this] {
        // The length 17 covers "connect " with 8 characters and "Sensor_02" with 9. This
        // connection is opened without a recording callback of its own, so it adds a single
        // record, the listener's.
        ASSERT_EQ(QRX_SDK_processUserCmd("connect Sensor_02", 17), 0);
        ASSERT_EQ(QRX_SDK_ConnectDeviceByIndex(0, recordConnChange<kOwnCallback>), 0);
        world_->settle();
    });
    // Read after both connects, when the table holds the handles that the recorded ones are
    // compared with.
    void* const sensor2 = tableEntry(1).devHandle;
    void* const sensor1 = tableEntry(0).devHandle;
    std::vector<ConnChange> changes = takeConnChanges();
    // One record for Sensor_02 from the listener, plus two for Sensor_01 from its own callback and
    // the listener, gives 3.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].heardBy, kListener);
    EXPECT_EQ(changes[0].handle, sensor2);
    EXPECT_EQ(changes[1].heardBy, kOwnCallback);
    EXPECT_EQ(changes[2].heardBy, kListener);
    for (const ConnChange& change : changes) {
        EXPECT_EQ(change.status, 1);
        // Connected and all 3 services present at callback time means the entry was filled before
        // anyone was told of the connection.
        EXPECT_EQ(change.entryConnected, 1);
        EXPECT_EQ(change.entryServices, 3);
    }

    // The device ends the link: heard once, while the entry still holds it; its disconnect
    // reports nothing more.
    world_->removeDevice(kSensor2);
    // Lets the lost link be reported before the list is read.
    world_->settle();
    changes = takeConnChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].handle, sensor2);
    EXPECT_EQ(changes[0].status, 0);
    // Losing the link does not clear the entry by itself; it keeps its handle and connected flag
    // until a disconnect call releases them.
    EXPECT_EQ(changes[0].entryConnected, 1);
    captureStdout([this] {
        // Releasing an entry whose link is already gone still succeeds with 0.
        EXPECT_EQ(QRX_SDK_DisconnectDeviceByIndex(1), 0);
        world_->settle();
    });
    EXPECT_TRUE(takeConnChanges().empty());

    // A disconnect ends the link too; without a listener only the own callback hears.
    captureStdout([] { EXPECT_EQ(QRX_SDK_DisconnectDeviceByIndex(0), 0); });
    // No settle() comes before this, so the test also requires that both callbacks have run by the
    // time the disconnect returns.
    changes = takeConnChanges();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].heardBy, kListener);
    EXPECT_EQ(changes[1].handle, sensor1);
    EXPECT_EQ(changes[1].status, 0);
    // A null listener removes the registered one, so the next connect is heard by its own callback
    // alone.
    QRX_SDK_registConnChangeListener(nullptr);
    captureStdout([this] {
        ASSERT_EQ(QRX_SDK_ConnectDeviceByIndex(0, recordConnChange<kOwnCallback>), 0);
        world_->settle();
    });
    changes = takeConnChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].heardBy, kOwnCallback);
}

// The table has room for 8 characteristics per service. The surplus is left out of the table but
// still appears in the printed line.
TEST_F(SdkConnectTest, ServiceWithTenCharacteristicsStoresEightAndPrintsAll) {
    world_->removeAllDevices();
    ble::sim::ServiceProfile service{0x00AA, {}};
    for (uint16_t k = 0; k < 10; ++k) {
        // Even positions can be read, odd ones written and notified. The alternation makes a
        // shifted or skipped characteristic visible in both the text and the flags.
        const int properties = k % 2 == 0 ? ble::kPropertyRead : ble::kPropertyWrite | ble::kPropertyNotify;
        service.characteristics.push_back({static_cast<uint16_t>(0x0101 + k), properties, {}});
    }
    ble::sim::DeviceProfile profile;
    profile.name = "Wide";
    profile.address = "AA:00:00:00:00:10";
    profile.services = {service};
    world_->addDevice(profile);
    // Without the reset the three sensors of the first scan would stay cached and index 0 would
    // not be the new device.
    QRX_SDK_resetCachedDevice();
    scanAll();

    int result = -1;
    const std::string out = captureStdout([&] { result = QRX_SDK_ConnectDeviceByIndex(0, quietConnChange); });
    ASSERT_EQ(result, 0);
    std::string properties;
    // Built for all ten characteristics, in contrast to the eight checked in the table below.
    for (int k = 0; k < 10; ++k) properties += k % 2 == 0 ? "READ " : "WRITE NOTIFY ";
    EXPECT_THAT(out, HasSubstr("\r\n" + properties + "MTU:247\r\n"));
    const BLEService_TypeDef stored = tableEntry(0).services[0];
    EXPECT_EQ(stored.charCount, 8);
    // The stored ones are the first eight in order, so the last is k = 7 with UUID 0x0108; 0x0109
    // and 0x010A are printed only.
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(stored.charUuids[k], 0x0101 + k);
        EXPECT_EQ(stored.charProps[k].read, k % 2 == 0 ? 1 : 0);
        EXPECT_EQ(stored.charProps[k].notify, k % 2 == 0 ? 0 : 1);
    }
}

// One failing step of a connect, with the result, the printed text and the table contents expected
// afterwards.
struct ConnectFaultCase {
    const char* name;
    Fault fault;
    // Limits the fault to one service or characteristic; kAnyUuid is used where the step concerns
    // the whole device.
    uint16_t uuid;
    int result;
    // A function rather than a string, because the handle in the text is not known until the
    // connect has run.
    std::function<std::string(const std::string& handle)> output;
    std::function<void(const BLEDevices_TypeDef&)> check;
    // BlueZ lists services from its own discovery, characteristics and their properties from its
    // objects: nothing to fail.
    bool simOnly = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const ConnectFaultCase& c, std::ostream* out) { *out << c.name; }

// Inherits the scanned world from SdkConnectTest and adds the parameter.
class SdkConnectFaultTest : public SdkConnectTest, public testing::WithParamInterface<ConnectFaultCase> {};

TEST_P(SdkConnectFaultTest, ReportsAndKeepsWhatWasFilled) {
    const ConnectFaultCase& c = GetParam();
    if (c.simOnly && ble::test::overBluez()) GTEST_SKIP() << "BlueZ does not pass this fault on";
    ble::test::exportClaimedServices();
    // Set before the connect, since discovery runs inside that one call.
    world_->setFault(kSensor1, c.fault, true, c.uuid);
    int result = 0;
    const std::string out = captureStdout([&] { result = QRX_SDK_ConnectDeviceByIndex(0, quietConnChange); });
    EXPECT_EQ(result, c.result);
    // handleText(0) is evaluated after the connect, so it gives the handle of this attempt, or
    // that of an empty entry when the open failed.
    EXPECT_EQ(out, c.output(handleText(0)));
    c.check(tableEntry(0));
}

INSTANTIATE_TEST_SUITE_P(
    SdkFaults, SdkConnectFaultTest,
    testing::Values(
        ConnectFaultCase{"Open", Fault::Open, ble::sim::kAnyUuid, -1,
                         [](const std::string&) { return std::string("打开设备失败！"); },
                         [](const BLEDevices_TypeDef& entry) {
                             // A failed open is the one case here that returns -1. The entry stays
                             // unopened and nothing after the open is attempted.
                             EXPECT_EQ(valueOf(entry.devHandle), nullptr);
                             EXPECT_EQ(entry.connected, 0);
                             EXPECT_EQ(entry.serviceCount, 0);
                         }},
        ConnectFaultCase{"ServiceList", Fault::ServiceList, ble::sim::kAnyUuid, 0,
                         [](const std::string& handle) {
                             // The link is up, so the connect still answers 0. Without a service
                             // list the rest is skipped: no property words, no MTU and no end
                             // marker.
                             return "Device connect Sensor_01, DeviceHandle:" + handle +
                                    "\r\n获取服务失败！\r\n";
                         },
                         [](const BLEDevices_TypeDef& entry) {
                             EXPECT_NE(valueOf(entry.devHandle), nullptr);
                             EXPECT_EQ(entry.connected, 1);
                             EXPECT_EQ(entry.serviceCount, 0);
                             // Zero because the MTU is not stored when discovery stops at the
                             // service list.
                             EXPECT_EQ(entry.mtu, 0);
                         },
                         true},
        ConnectFaultCase{"Mtu", Fault::Mtu, ble::sim::kAnyUuid, 0,
                         [](const std::string& handle) {
                             // The MTU is asked for last, so all property words are already
                             // printed and the services stay in the table. The message is the same
                             // one that a failed service list prints, and the end marker is
                             // missing.
                             return "Device connect Sensor_01, DeviceHandle:" + handle +
                                    "\r\nREAD READ NOTIFY WRITE NOTIFY 获取服务失败！\r\n";
                         },
                         [](const BLEDevices_TypeDef& entry) {
                             EXPECT_EQ(entry.connected, 1);
                             EXPECT_EQ(entry.serviceCount, 3);
                             EXPECT_EQ(entry.services[2].charCount, 2);
                             EXPECT_EQ(entry.mtu, 0);
                         }},
        ConnectFaultCase{"CharacteristicList", Fault::CharacteristicList, 0x000A, 0,
                         [](const std::string& handle) {
                             // The failure stays within one service: its message stands where
                             // WRITE NOTIFY would be, then the connect goes on to the MTU and the
                             // end marker.
                             return "Device connect Sensor_01, DeviceHandle:" + handle +
                                    "\r\nREAD READ NOTIFY 获取特征失败！MTU:247\r\n/****End****/\r\n";
                         },
                         [](const BLEDevices_TypeDef& entry) {
                             EXPECT_EQ(entry.serviceCount, 3);
                             // The service keeps its place and UUID with 0 characteristics, so
                             // indexes of the services do not shift.
                             EXPECT_EQ(entry.serviceUuids[2], 0x000A);
                             EXPECT_EQ(entry.services[2].charCount, 0);
                             EXPECT_EQ(entry.services[0].charCount, 2);
                         },
                         true},
        ConnectFaultCase{
            "Properties", Fault::Properties, 0x000C, 0,
            [](const std::string& handle) {
                // The message replaces just the word WRITE of 0x000C; the next characteristic is
                // still queried and prints NOTIFY.
                return "Device connect Sensor_01, DeviceHandle:" + handle +
                       "\r\nREAD READ NOTIFY 获取特征支持操作失败！NOTIFY MTU:247\r\n/****End****/\r\n";
            },
            [](const BLEDevices_TypeDef& entry) {
                const BLEService_TypeDef& sensor = entry.services[2];
                EXPECT_EQ(sensor.charCount, 2);
                // The UUID is stored although its properties are unknown. Its flags stay 0, and
                // 0x000B keeps position 1.
                EXPECT_EQ(sensor.charUuids[0], 0x000C);
                EXPECT_EQ(sensor.charProps[0].write, 0);
                EXPECT_EQ(sensor.charProps[1].notify, 1);
            },
            true}),
    [](const testing::TestParamInfo<ConnectFaultCase>& info) { return std::string(info.param.name); });

TEST_F(SdkConnectTest, DisconnectOfNeverOpenedDeviceFailsSilently) {
    int result = 0;
    // Index 2 is cached by the scan but was not connected. The refusal shows in the result alone,
    // with no text.
    EXPECT_EQ(captureStdout([&] { result = QRX_SDK_DisconnectDeviceByIndex(2); }), "");
    EXPECT_EQ(result, -1);
}

// A Connect that BlueZ has not answered when the open's time is up goes on in BlueZ: it is
// cancelled, so that no link comes up that nobody holds.
TEST_F(SdkConnectTest, ConnectGivenUpIsCancelledAndLeavesNoLink) {
    if (!ble::test::overBluez()) GTEST_SKIP() << "the simulated central answers every open in time";
    ble::test::FakeBluez& fake = ble::test::fakeBluez();
    // Held before the connect starts, so the request is certain to be unanswered when the limit
    // expires.
    fake.holdConnects(kSensor1);
    // Shortens the wait to 300 ms for this attempt. The limit is a setting outside the fixture, so
    // it is put back to 30 seconds right after the call, ahead of the checks.
    ble::bluez::setOpenLimit(std::chrono::milliseconds(300));
    int result = 0;
    captureStdout([&] { result = QRX_SDK_ConnectDeviceByIndex(0, quietConnChange); });
    ble::bluez::setOpenLimit(std::chrono::seconds(30));
    EXPECT_EQ(result, -1);
    // No request is left pending, and the single Disconnect call counted next is the cancellation.
    EXPECT_EQ(fake.heldConnects(kSensor1), 0);
    EXPECT_EQ(fake.disconnectCalls(kSensor1), 1);
    // Lets go of the connect after it was given up; even then no link may exist.
    fake.releaseConnects(kSensor1, true);
    world_->settle();
    EXPECT_EQ(world_->openConnections(kSensor1), 0);
    // The entry was left without a connection, so there is nothing to disconnect.
    EXPECT_EQ(QRX_SDK_DisconnectDeviceByIndex(0), -1);
}

TEST_F(SdkConnectTest, DisconnectClearsOnlyTheConnectionFields) {
    connect(0);
    // Copied by value, so it keeps the connected state while the table entry changes.
    const BLEDevices_TypeDef before = tableEntry(0);
    const std::string handle = handleText(0);

    int result = -1;
    const std::string out = captureStdout([&] { result = QRX_SDK_DisconnectDeviceByIndex(0); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "Device disconnect Sensor_01, handle " + handle + "\r\n");
    EXPECT_EQ(world_->openConnections(kSensor1), 0);

    // Begins with the connected entry and changes just the three fields a disconnect may touch.
    // The byte comparison then covers the rest, including the name, services, characteristics and
    // MTU.
    BLEDevices_TypeDef expected = before;
    expected.devHandle = nullptr;
    expected.connected = 0;
    expected.notifyRegistered = 0;
    const BLEDevices_TypeDef after = tableEntry(0);
    EXPECT_EQ(std::memcmp(&expected, &after, sizeof expected), 0);

    // The entry can be opened again from what the table kept, without another scan.
    connect(0);
    EXPECT_EQ(tableEntry(0).connected, 1);
    EXPECT_EQ(world_->openConnections(kSensor1), 1);
}

// Connecting again, by index or by the "connect" command, keeps the one connection and its
// notifications; a link the device ended is opened anew.
TEST_F(SdkConnectTest, ConnectingAnOpenEntryKeepsItsOneConnection) {
    makeSensor1Echo();
    connect(0);
    // Remembered to show that repeated connects keep this handle and that a connect after a lost
    // link gets another.
    void* const handle = tableEntry(0).devHandle;
    captureStdout([] {
        EXPECT_EQ(QRX_SDK_ConnectDeviceByIndex(0, quietConnChange), 0);
        // 17 is again 8 characters for the command and its space plus 9 for the name.
        EXPECT_EQ(QRX_SDK_processUserCmd("connect Sensor_01", 17), 0);
        EXPECT_EQ(QRX_SDK_registBleNotify(0, 2, 1, recordNotification<1>), 0);
    });
    EXPECT_EQ(world_->openConnections(kSensor1), 1);
    EXPECT_EQ(valueOf(tableEntry(0).devHandle), handle);
    const uint8_t byte = 0x42;
    captureStdout([&] {
        QRX_SDK_getBleWriteResult(0, 2, 0, &byte, 1);
        world_->settle();
    });
    // One write gives one echo; a second link or a doubled subscription could deliver it more than
    // once.
    EXPECT_EQ(takeNotifications().size(), 1u);

    // The device goes away and the loss is settled before its replacement appears, so the connect
    // meets an entry whose link has ended.
    world_->removeDevice(kSensor1);
    world_->settle();
    makeSensor1Echo();
    connect(0);
    EXPECT_EQ(world_->openConnections(kSensor1), 1);
    EXPECT_NE(valueOf(tableEntry(0).devHandle), handle);
    // The registration belonged to the old link, so a caller has to register again after the
    // reconnect.
    EXPECT_EQ(tableEntry(0).notifyRegistered, 0);
}

TEST_F(SdkConnectTest, ByNameFunctionsMatchTheFirstCachedNamePrefix) {
    // "Sensor" fits all three cached names; the lowest index, 0, wins.
    EXPECT_EQ(QRX_SDK_ConnectDeviceByName("Sensor", 6, quietConnChange), 0);
    EXPECT_EQ(tableEntry(0).connected, 1);
    // The length decides how much of the text counts: the first 9 characters are "Sensor_03",
    // which is index 2, and the rest is ignored.
    EXPECT_EQ(QRX_SDK_ConnectDeviceByName("Sensor_03 and more", 9, quietConnChange), 0);
    EXPECT_EQ(tableEntry(2).connected, 1);
    EXPECT_EQ(tableEntry(1).connected, 0);

    const std::string tooLong(260, 'S');
    // Covers an unknown name, a null pointer, a zero and a negative length, and a name of 260
    // characters. All four by-name functions have to answer -1 for each.
    for (const auto& [name, length] : std::vector<std::pair<const char*, int>>{
             {"Nobody", 6}, {nullptr, 6}, {"Sensor", 0}, {"Sensor", -3}, {tooLong.c_str(), 260}}) {
        EXPECT_EQ(QRX_SDK_ConnectDeviceByName(name, length, quietConnChange), -1);
        EXPECT_EQ(QRX_SDK_DisconnectDeviceByName(name, length), -1);
        EXPECT_EQ(QRX_SDK_registBleNotifyByName(name, length, nullptr), -1);
        const uint8_t byte = 1;
        EXPECT_EQ(QRX_SDK_getBleWriteResultByName(name, length, &byte, 1), -1);
    }
    // No refused by-name write may have reached a device.
    EXPECT_TRUE(world_->writes().empty());

    captureStdout([] { EXPECT_EQ(QRX_SDK_DisconnectDeviceByName("Sensor_03", 9), 0); });
    EXPECT_EQ(tableEntry(2).connected, 0);
}

// Over BlueZ 5.66 GAP has no object: the table lists it first all the same, without
// characteristics, so service index 2 is the sensor's service, which the by-name functions use.
TEST_F(SdkConnectTest, TableHoldsTheSensorsServicesAndTheByNameFunctionsReachService2) {
    makeSensor1Echo();
    const std::string out =
        captureStdout([] { EXPECT_EQ(QRX_SDK_ConnectDeviceByName("Sensor_01", 9, quietConnChange), 0); });
    EXPECT_THAT(out, testing::EndsWith("MTU:247\r\n/****End****/\r\n"));
    const BLEDevices_TypeDef entry = tableEntry(0);
    ASSERT_EQ(entry.serviceCount, 3);
    EXPECT_THAT(std::vector<uint16_t>(entry.serviceUuids, entry.serviceUuids + 3),
                ElementsAre(0x1800, 0x1801, 0x000A));
    // exportClaimedServices is not called in this test, so over BlueZ the first service has no
    // characteristics. Its slot is kept, which is what holds the sensor's service at index 2.
    EXPECT_EQ(entry.services[0].charCount, ble::test::overBluez() ? 0 : 2);
    EXPECT_THAT(std::vector<uint16_t>(entry.services[2].charUuids, entry.services[2].charUuids + 2),
                ElementsAre(0x000C, 0x000B));

    captureStdout([] { EXPECT_EQ(QRX_SDK_registBleNotifyByName("Sensor_01", 9, recordNotification<1>), 0); });
    const uint8_t request[2] = {0x01, 0x02};
    captureStdout([&] { EXPECT_EQ(QRX_SDK_getBleWriteResultByName("Sensor_01", 9, request, 2), 0); });
    world_->settle();
    const auto writes = world_->writes();
    ASSERT_EQ(writes.size(), 1u);
    // The by-name write takes no service or characteristic index; the record shows that it chose
    // service 2 and its writable characteristic.
    EXPECT_EQ(writes[0].serviceUuid, 0x000A);
    EXPECT_EQ(writes[0].charUuid, 0x000C);
    const auto notifications = takeNotifications();
    ASSERT_EQ(notifications.size(), 1u);
    // The by-name registration likewise picks the notifying 0x000B, while the write went to
    // 0x000C.
    EXPECT_EQ(valueOf(notifications[0].contextCopy.serviceUuid), 0x000A);
    EXPECT_EQ(valueOf(notifications[0].contextCopy.charUuid), 0x000B);
    EXPECT_EQ(notifications[0].data, std::vector<uint8_t>(request, request + 2));
}

// BlueZ before 5.62 tells no MTU: the connect takes the ATT default and reports no failure.
TEST_F(SdkConnectTest, ConnectWithoutAnMtuFromBlueZTakesTheAttDefault) {
    if (!ble::test::overBluez()) GTEST_SKIP() << "BlueZ only";
    // Set before connecting, because the MTU is determined during the connect.
    ble::test::fakeBluez().omitMtuProperty(true);
    int result = -1;
    const std::string out = captureStdout([&] { result = QRX_SDK_ConnectDeviceByIndex(0, quietConnChange); });
    EXPECT_EQ(result, 0);
    // 23 is the default ATT MTU for Bluetooth LE. The end marker has to follow, unlike in the Mtu
    // fault case, where the query itself fails.
    EXPECT_THAT(out, testing::EndsWith("NOTIFY WRITE NOTIFY MTU:23\r\n/****End****/\r\n"));
    EXPECT_THAT(out, testing::Not(HasSubstr("获取服务失败！")));
    EXPECT_EQ(tableEntry(0).mtu, 23);
}

TEST_F(SdkConnectTest, ByNameFailureAnswersTheIndexAndNeverZero) {
    // With both opens failing, the disconnects and registrations below also act on entries without
    // a handle and fail in turn.
    world_->setFault(kSensor1, Fault::Open, true);
    world_->setFault(kSensor2, Fault::Open, true);
    captureStdout([] {
        // A failure answers the matched index, here 1. For index 0 that would read as success, so
        // -1 is returned instead; the pairs below repeat this for the disconnect and the
        // registration.
        EXPECT_EQ(QRX_SDK_ConnectDeviceByName("Sensor_02", 9, quietConnChange), 1);
        EXPECT_EQ(QRX_SDK_ConnectDeviceByName("Sensor_01", 9, quietConnChange), -1);
        EXPECT_EQ(QRX_SDK_DisconnectDeviceByName("Sensor_02", 9), 1);
        EXPECT_EQ(QRX_SDK_DisconnectDeviceByName("Sensor_01", 9), -1);
        EXPECT_EQ(QRX_SDK_registBleNotifyByName("Sensor_02", 9, nullptr), 1);
        EXPECT_EQ(QRX_SDK_registBleNotifyByName("Sensor_01", 9, nullptr), -1);
    });
}

TEST_F(SdkConnectTest, NotificationsReachTheCallbackWithTheDeviceContext) {
    makeSensor1Echo();
    connect(0);
    // Its value is irrelevant; the address serves as a user pointer that the context has to hand
    // back unchanged.
    int marker = 0;
    const std::string handle = handleText(0);
    const std::string out = captureStdout(
        [&] { EXPECT_EQ(QRX_SDK_registBleNotify_WithPointer(0, 2, 1, recordNotification<1>, &marker), 0); });
    // The line names the entry index, its handle and the callback's address, so the expected text
    // is built from the very function that was registered.
    EXPECT_EQ(out, "QRX_SDK_registBleNotify bleIndex: 0 bleHandle: 0x" + handle + " cbAddr: 0x" +
                       pointerText(reinterpret_cast<const void*>(&recordNotification<1>)) + "\r\n");
    EXPECT_EQ(tableEntry(0).notifyRegistered, 1);

    const uint8_t first[] = {0x01, 0x02, 0x03};
    const uint8_t second[] = {0x04};
    captureStdout([&] {
        EXPECT_EQ(QRX_SDK_getBleWriteResult(0, 2, 0, first, 3), 0);
        EXPECT_EQ(QRX_SDK_getBleWriteResult(0, 2, 0, second, 1), 0);
        world_->settle();
    });
    const std::vector<Notification> notifications = takeNotifications();
    ASSERT_EQ(notifications.size(), 2u);
    EXPECT_THAT(notifications[0].data, ElementsAre(0x01, 0x02, 0x03));
    EXPECT_THAT(notifications[1].data, ElementsAre(0x04));
    // Both notifications get the same context object, so it lives as long as the registration and
    // not for a single call.
    EXPECT_EQ(notifications[0].context, notifications[1].context);
    const BLENotifyContext_TypeDef& context = notifications[0].contextCopy;
    // The context identifies the source by the handle in the table, the UUIDs of the notifying
    // characteristic and the cached name.
    EXPECT_EQ(valueOf(context.devHandle), valueOf(tableEntry(0).devHandle));
    EXPECT_EQ(context.serviceUuid, 0x000A);
    EXPECT_EQ(context.charUuid, 0x000B);
    EXPECT_STREQ(context.name, "Sensor_01");
    EXPECT_EQ(valueOf(context.userPointer), &marker);
}

// A Service Changed indication has BlueZ export the sensor service anew, without the sessions of
// the old objects: the registration goes on, on the new objects.
class SdkServiceChangeTest : public SdkConnectTest, public testing::WithParamInterface<bool> {};

// BlueZ exports the sensor service anew (a Service Changed indication) and drops its subscription:
// notifications go on on the new objects; where subscribing there fails, the entry no longer
// counts the subscription, and the next registration starts it again.
TEST_P(SdkServiceChangeTest, NotificationsGoOnAfterTheSensorServiceIsExportedAnew) {
    if (!ble::test::overBluez()) GTEST_SKIP() << "the simulated central's services never change";
    const bool startRefused = GetParam();
    makeSensor1Echo();
    connect(0);
    captureStdout([] { EXPECT_EQ(QRX_SDK_registBleNotify(0, 2, 1, recordNotification<1>), 0); });
    // Set after the first registration succeeded, so it can affect just the subscription on the
    // newly exported objects. In the other variant the call passes false and leaves subscribing
    // possible.
    world_->setFault(kSensor1, Fault::Subscribe, startRefused, 0x000B);
    ble::test::fakeBluez().changeService(kSensor1, 0x000A);
    world_->settle();
    const uint8_t value[] = {0x41};
    captureStdout([&] {
        // Writing by the same indexes still works after the export, so the table positions remain
        // usable.
        EXPECT_EQ(QRX_SDK_getBleWriteResult(0, 2, 0, value, 1), 0);
        world_->settle();
    });
    if (startRefused) {
        // The echo of the first write has nobody to go to. Taking the list here also makes sure
        // that the final count concerns the second write alone.
        EXPECT_TRUE(takeNotifications().empty());
        EXPECT_EQ(ble::test::fakeBluez().notifySessions(kSensor1, 0x000A, 0x000B), 0);
        // Shows that the lost subscription is no longer counted: a registration still considered
        // active would return 0 without trying, as a second registration does. The attempt is made
        // and fails while the fault is on.
        EXPECT_EQ(
            captureStdout([] { EXPECT_NE(QRX_SDK_registBleNotify(0, 2, 1, recordNotification<1>), 0); }),
            "打开订阅失败！");
        EXPECT_EQ(tableEntry(0).notifyRegistered, 0);
        // Once subscribing works again, an ordinary registration is enough; no reconnect is
        // needed.
        world_->setFault(kSensor1, Fault::Subscribe, false, 0x000B);
        captureStdout([] { EXPECT_EQ(QRX_SDK_registBleNotify(0, 2, 1, recordNotification<1>), 0); });
        EXPECT_EQ(tableEntry(0).notifyRegistered, 1);
        captureStdout([&] {
            EXPECT_EQ(QRX_SDK_getBleWriteResult(0, 2, 0, value, 1), 0);
            world_->settle();
        });
    }
    // Both variants end alike, with one notification from one write and one open session, so the
    // restart neither lost nor doubled the subscription.
    const std::vector<Notification> notifications = takeNotifications();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_THAT(notifications[0].data, ElementsAre(0x41));
    EXPECT_EQ(ble::test::fakeBluez().notifySessions(kSensor1, 0x000A, 0x000B), 1);
}

// Names the variants by their outcome: false restarts by itself, true ends the subscription and
// registers again.
INSTANTIATE_TEST_SUITE_P(Restarts, SdkServiceChangeTest, testing::Values(false, true), [](const auto& info) {
    return info.param ? "EndedAndRegisteredAgain" : "StartedAgain";
});

TEST_F(SdkConnectTest, SecondRegistrationKeepsTheFirstCallbackAndPointer) {
    makeSensor1Echo();
    connect(0);
    // first and second provide two distinct addresses, so the context shows whose user pointer is
    // in effect.
    int first = 0;
    int second = 0;
    captureStdout(
        [&] { ASSERT_EQ(QRX_SDK_registBleNotify_WithPointer(0, 2, 1, recordNotification<1>, &first), 0); });
    // Further registrations answer 0 and print nothing, not even the line a new registration
    // prints. Success therefore does not mean that the new callback is in use.
    EXPECT_EQ(captureStdout([&] {
                  EXPECT_EQ(QRX_SDK_registBleNotify(0, 2, 1, recordNotification<2>), 0);
                  EXPECT_EQ(QRX_SDK_registBleNotify_WithPointer(0, 2, 1, recordNotification<2>, &second), 0);
              }),
              "");
    const uint8_t byte = 0x42;
    captureStdout([&] {
        QRX_SDK_getBleWriteResult(0, 2, 0, &byte, 1);
        world_->settle();
    });
    std::vector<Notification> notifications = takeNotifications();
    ASSERT_EQ(notifications.size(), 1u);
    // One record with Id 1 means that the second callback neither replaced the first nor was added
    // beside it.
    EXPECT_EQ(notifications[0].callback, 1);
    EXPECT_EQ(valueOf(notifications[0].contextCopy.userPointer), &first);

    // A disconnect ends the registration; the next one takes the new callback.
    captureStdout([&] {
        QRX_SDK_DisconnectDeviceByIndex(0);
        QRX_SDK_ConnectDeviceByIndex(0, quietConnChange);
        EXPECT_EQ(QRX_SDK_registBleNotify_WithPointer(0, 2, 1, recordNotification<2>, &second), 0);
        QRX_SDK_getBleWriteResult(0, 2, 0, &byte, 1);
        world_->settle();
    });
    notifications = takeNotifications();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].callback, 2);
    EXPECT_EQ(valueOf(notifications[0].contextCopy.userPointer), &second);
    // The new context carries the handle of the new connection, not the one from before the
    // disconnect.
    EXPECT_EQ(valueOf(notifications[0].contextCopy.devHandle), valueOf(tableEntry(0).devHandle));
}

TEST_F(SdkConnectTest, FailedRegistrationReportsTheStatus) {
    connect(0);
    // The connection itself is fine; just subscribing to 0x000B is refused.
    world_->setFault(kSensor1, Fault::Subscribe, true, 0x000B);
    uint8_t status = 0;
    EXPECT_EQ(captureStdout([&] { status = QRX_SDK_registBleNotify(0, 2, 1, nullptr); }), "打开订阅失败！");
    EXPECT_NE(status, 0);
    // Stays 0, so a later registration makes a new attempt.
    EXPECT_EQ(tableEntry(0).notifyRegistered, 0);
    // An entry without an open handle cannot subscribe either.
    captureStdout([&] { EXPECT_NE(QRX_SDK_registBleNotify(1, 2, 1, nullptr), 0); });
    EXPECT_EQ(tableEntry(1).notifyRegistered, 0);
}

TEST_F(SdkConnectTest, DefaultNotifyCallbackPrintsBytesAndJsonPayloads) {
    makeSensor1Echo();
    connect(0);
    // A null callback selects the SDK's printing one, whose output is examined here.
    captureStdout([] { ASSERT_EQ(QRX_SDK_registBleNotify(0, 2, 1, nullptr), 0); });
    const std::string handle = handleText(0);
    // Each write echoes back; what the write prints comes first, then the notification's lines.
    const auto notificationText = [this](const std::string& bytes) {
        const std::string out = captureStdout([&] {
            QRX_SDK_getBleWriteResult(0, 2, 0, reinterpret_cast<const uint8_t*>(bytes.data()),
                                      int(bytes.size()));
            world_->settle();
        });
        // Skips what the write prints: the first line break ends "WriteBuff:", the second ends the
        // byte dump. For "}" the capture is "WriteBuff:", "7d ", then "MSG:7d ", and just the last
        // line is returned.
        const size_t end = out.find("\r\n", out.find("\r\n") + 2);
        return out.substr(end + 2);
    };
    const std::string json = "{\"a\":1}";
    // The seven characters of the JSON text in hex, each followed by a space.
    const std::string jsonBytes = "MSG:7b 22 61 22 3a 31 7d \r\n";
    const std::string first = notificationText(json);
    const std::string prefix = "1: " + handle + " ";
    ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
    // The counter's starting value is taken from the output, so the test does not depend on how
    // many payloads were printed before it.
    const int count = std::atoi(first.c_str() + prefix.size());
    EXPECT_EQ(first, prefix + std::to_string(count) + " " + json + "\r\n" + jsonBytes);
    // The explicit length 3 keeps the NUL byte in the string. The payload opens with a brace but
    // has no closing one, so it gets the byte line and no text line.
    EXPECT_EQ(notificationText(std::string("{\"\0", 3)), "MSG:7b 22 00 \r\n");
    EXPECT_EQ(notificationText("}"), "MSG:7d \r\n");
    // The count rises by one although two other payloads came in between; payloads without a text
    // line do not advance it.
    EXPECT_EQ(notificationText(json), prefix + std::to_string(count + 1) + " " + json + "\r\n" + jsonBytes);
    // An empty write is echoed as an empty notification, for which the callback prints an error
    // line instead of bytes.
    EXPECT_EQ(notificationText(""), "error:\r\n");
}

TEST_F(SdkConnectTest, WritesGoToTheAddressedCharacteristic) {
    connect(0);
    const uint8_t bytes[] = {0x2D, 0x64};
    int result = -1;
    EXPECT_EQ(captureStdout([&] { result = QRX_SDK_getBleWriteResult(0, 2, 0, bytes, 2); }),
              "WriteBuff:\r\n2d 64 \r\n");
    EXPECT_EQ(result, 0);
    // Length 0 is valid: the dump line is empty, the result is 0 and the device receives an empty
    // write, the second record below.
    EXPECT_EQ(captureStdout([&] { result = QRX_SDK_getBleWriteResult(0, 2, 0, bytes, 0); }),
              "WriteBuff:\r\n\r\n");
    EXPECT_EQ(result, 0);
    const std::vector<ble::sim::WriteRecord> writes = world_->writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].deviceId, kSensor1);
    EXPECT_EQ(writes[0].serviceUuid, 0x000A);
    EXPECT_EQ(writes[0].charUuid, 0x000C);
    EXPECT_EQ(writes[0].writeType, 0);
    EXPECT_THAT(writes[0].data, ElementsAre(0x2D, 0x64));
    EXPECT_TRUE(writes[1].data.empty());
}

TEST_F(SdkConnectTest, FailedWritesReportNonZero) {
    connect(0);
    const uint8_t byte = 0x01;
    int result = 0;
    world_->setFault(kSensor1, Fault::Write, true, 0x000C);
    // The bytes are printed before the write is attempted, so a failed write shows them too,
    // followed by the message.
    EXPECT_EQ(captureStdout([&] { result = QRX_SDK_getBleWriteResult(0, 2, 0, &byte, 1); }),
              "WriteBuff:\r\n01 \r\n写入特征值失败！");
    EXPECT_NE(result, 0);
    // Entry 1 has no open handle.
    EXPECT_EQ(captureStdout([&] { result = QRX_SDK_getBleWriteResult(1, 2, 0, &byte, 1); }),
              "WriteBuff:\r\n01 \r\n写入特征值失败！");
    EXPECT_NE(result, 0);
    // Neither the faulted write nor the one to an unopened entry may leave a record.
    EXPECT_TRUE(world_->writes().empty());
}

TEST_F(SdkConnectTest, ReadCopiesTheValueAndFailedReadChangesNothing) {
    ble::test::exportClaimedServices();  // the read is of GAP's name
    connect(0);
    uint8_t out[512];
    // The filler shows how far the read wrote: "Sensor_01" takes bytes 0 to 8, and byte 9 must
    // still be 0xEE, so no terminating NUL is added.
    std::memset(out, 0xEE, sizeof out);
    // A value that the read cannot produce here, which tells an updated length from an untouched
    // one.
    int length = 77;
    EXPECT_EQ(captureStdout([&] { QRX_SDK_getBleReadResult(0, 0, 0, out, &length); }), "");
    ASSERT_EQ(length, 9);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 9), "Sensor_01");
    EXPECT_EQ(out[9], 0xEE);

    // Both are reset so that the failed reads start from known contents. The function returns no
    // status, so the printed message and the untouched outputs are what reveal the failure.
    std::memset(out, 0xEE, sizeof out);
    length = 77;
    world_->setFault(kSensor1, Fault::Read, true, 0x2A00);
    EXPECT_EQ(captureStdout([&] { QRX_SDK_getBleReadResult(0, 0, 0, out, &length); }), "读取特征值失败！");
    // Entry 1 is cached but not open, and it fails in the same way as a faulted read.
    EXPECT_EQ(captureStdout([&] { QRX_SDK_getBleReadResult(1, 0, 0, out, &length); }), "读取特征值失败！");
    EXPECT_EQ(length, 77);
    EXPECT_EQ(out[0], 0xEE);
}

// Calls with an index, pointer or length outside what the table holds are refused with their
// failure result, print nothing and touch neither the tables nor the layer.
TEST_F(SdkConnectTest, OutOfRangeArgumentsAreRefusedWithoutTouchingAnything) {
    makeSensor1Echo();
    connect(0);
    // Static so that the lambdas below can name it without a capture; assign refills it on each
    // run.
    static std::vector<BLEDevices_TypeDef> before;
    // Taken after the connect, so the comparison covers an open entry with a handle, services and
    // characteristics.
    before.assign(QRX_SDK_getBleDevs(), QRX_SDK_getBleDevs() + QRX_SDK_MAX_DEVICES);
    const uint8_t byte = 1;
    uint8_t out[512] = {};
    int length = 5;

    // The upper bounds tried are the first invalid ones: 128 for the entry, 16 for the service and
    // 8 for the characteristic, so the last valid indexes are 127, 15 and 7. The remaining calls
    // pass -1, a null pointer or a negative length. Null write data is refused even with length 0.
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"connect -1", [] { return QRX_SDK_ConnectDeviceByIndex(-1, quietConnChange); }},
        {"connect 128", [] { return QRX_SDK_ConnectDeviceByIndex(128, quietConnChange); }},
        {"disconnect -1", [] { return QRX_SDK_DisconnectDeviceByIndex(-1); }},
        {"disconnect 128", [] { return QRX_SDK_DisconnectDeviceByIndex(128); }},
        {"notify bleIndex 128", [] { return int{QRX_SDK_registBleNotify(128, 2, 1, nullptr)}; }},
        {"notify uuidIdx 16", [] { return int{QRX_SDK_registBleNotify(0, 16, 1, nullptr)}; }},
        {"notify uuidIdx -1", [] { return int{QRX_SDK_registBleNotify(0, -1, 1, nullptr)}; }},
        {"notify featureIdx 8", [] { return int{QRX_SDK_registBleNotify(0, 2, 8, nullptr)}; }},
        {"notify featureIdx -1", [] { return int{QRX_SDK_registBleNotify(0, 2, -1, nullptr)}; }},
        {"notify with pointer featureIdx 8",
         [] { return int{QRX_SDK_registBleNotify_WithPointer(0, 2, 8, nullptr, &before)}; }},
        {"write bleIndex -1", [&] { return QRX_SDK_getBleWriteResult(-1, 2, 0, &byte, 1); }},
        {"write uuidIdx 16", [&] { return QRX_SDK_getBleWriteResult(0, 16, 0, &byte, 1); }},
        {"write featureIdx 8", [&] { return QRX_SDK_getBleWriteResult(0, 2, 8, &byte, 1); }},
        {"write NULL data", [] { return QRX_SDK_getBleWriteResult(0, 2, 0, nullptr, 1); }},
        {"write negative length", [&] { return QRX_SDK_getBleWriteResult(0, 2, 0, &byte, -1); }},
        {"write by name NULL data",
         [] { return QRX_SDK_getBleWriteResultByName("Sensor_01", 9, nullptr, 0); }},
        {"read bleIndex 128",
         [&] {
             // A read returns nothing, so the lambda turns "length still 5" into -1. That lets the
             // loop treat it like the calls that do return a result.
             QRX_SDK_getBleReadResult(128, 0, 0, out, &length);
             return length == 5 ? -1 : 0;
         }},
        {"read uuidIdx 16",
         [&] {
             QRX_SDK_getBleReadResult(0, 16, 0, out, &length);
             return length == 5 ? -1 : 0;
         }},
        {"read featureIdx -1",
         [&] {
             QRX_SDK_getBleReadResult(0, 0, -1, out, &length);
             return length == 5 ? -1 : 0;
         }},
        {"read NULL out",
         [&] {
             QRX_SDK_getBleReadResult(0, 0, 0, nullptr, &length);
             return length == 5 ? -1 : 0;
         }},
        {"read NULL length",
         [&] {
             QRX_SDK_getBleReadResult(0, 0, 0, out, nullptr);
             // With no length to watch, the buffer is checked instead. It starts zeroed, and a
             // copied value would put the first character of the name there.
             return out[0] == 0 ? -1 : 0;
         }},
    };
    for (const auto& [name, call] : calls) {
        int result = 0;
        EXPECT_EQ(captureStdout([&] { result = call(); }), "") << name;
        // Registrations return an unsigned byte, so their failure value arrives as 255 and not as
        // -1; the entry's name decides which one to expect.
        const bool isRegistration = std::string(name).rfind("notify", 0) == 0;
        EXPECT_EQ(result, isRegistration ? 0xFF : -1) << name;
        // Compares all entries byte by byte after each call, so a refused call that changed an
        // unrelated entry is caught and named.
        EXPECT_EQ(std::memcmp(before.data(), QRX_SDK_getBleDevs(), before.size() * sizeof before[0]), 0)
            << name;
    }
    EXPECT_TRUE(world_->writes().empty());
    // The connection opened at the start has survived all the refused calls, the disconnects with
    // bad indexes among them.
    EXPECT_EQ(world_->openConnections(kSensor1), 1);
}

}  // namespace
}  // namespace trelvano::sdk::test
