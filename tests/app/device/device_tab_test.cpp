// The device tab on simulated sensors: its characteristic panels, their read and write controls,
// and the notification path from a sensor to the command panels.
#include <gtest/gtest.h>
#include <trelvano/ble/sim.h>
#include <trelvano/ble/sim_sensor.h>

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <atomic>
#include <thread>

#include "../../sdk/sdk_test_support.h"
#include "device_tab_support.h"
#include "support/notify_maps.h"

namespace trelvano::app::test {
namespace {

using namespace std::chrono_literals;
namespace sim = ble::sim;

template <typename Widget = QWidget>
Widget* control(QWidget* parent, const char* name) {
    auto* found = parent->findChild<Widget*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

std::shared_ptr<sim::SensorFirmware> firmwareOf(const std::string& address) {
    return std::dynamic_pointer_cast<sim::SensorFirmware>(
        sim::world().firmware(sdk::test::deviceId(address)));
}

// The frame numbers of a line of whole 0x2F frames of frameLength bytes each.
std::vector<std::uint32_t> frameNumbers(const QString& line, std::size_t frameLength) {
    const std::vector<std::uint8_t> bytes = bytesOf(line);
    std::vector<std::uint32_t> numbers;
    // A remainder means the line holds something other than whole frames; the loop still reads the
    // whole ones before it.
    EXPECT_EQ(bytes.size() % frameLength, 0u) << line.toStdString();
    for (std::size_t at = 0; at + frameLength <= bytes.size(); at += frameLength) {
        EXPECT_EQ(bytes[at], 0x2F);
        // The number follows the code byte as 24 bits, lowest byte first: 2f 05 01 00 gives 5 +
        // 256 = 261.
        numbers.push_back(bytes[at + 1] | bytes[at + 2] << 8 | bytes[at + 3] << 16);
    }
    return numbers;
}

bool hasLineWithCode(const LineRecorder& recorder, const char* code) {
    for (const QString& line : recorder.lines()) {
        if (line.startsWith(QLatin1String(code))) {
            return true;
        }
    }
    return false;
}

class DeviceTabTest : public ::testing::Test {
protected:
    // The simulated world is shared by the whole program, so each test starts from a fresh one and
    // resets it at the end.
    void SetUp() override { sdk::test::freshWorld(); }
    void TearDown() override { sim::world().reset(); }
};

TEST_F(DeviceTabTest, SensorTabHasOnePanelPerCharacteristicOfItsService) {
    const int row = connectSensor("Sensor_01");
    auto tab = openTab(row);
    EXPECT_EQ(control<QLabel>(tab.get(), "LBL_deviceName")->text(), QStringLiteral("Sensor_01"));
    EXPECT_EQ(control<QLabel>(tab.get(), "LBL_MTU")->text(), QStringLiteral("247"));
    auto* services = control<QTabWidget>(tab.get(), "TW_UUID");
    ASSERT_EQ(services->count(), 1);  // 0x1800 and 0x1801 get no page
    EXPECT_EQ(services->tabText(0), QStringLiteral("0xA"));

    const std::vector<BleFeatureWidget*> panels = featurePanels(*tab);
    ASSERT_EQ(panels.size(), 2u);
    // Panels follow the order of the characteristics in the service, not of their ids, so 0xC
    // comes before 0xB.
    EXPECT_EQ(control<QLabel>(panels[0], "LBL_featureID")->text(), QStringLiteral("0xC"));
    EXPECT_EQ(control<QLabel>(panels[1], "LBL_featureID")->text(), QStringLiteral("0xB"));

    // 0x000C writes only.
    EXPECT_TRUE(control(panels[0], "PB_write")->isVisible());
    // isVisible is true only when every ancestor is shown too, so the checks for visible controls
    // rest on openTab having shown the tab.
    EXPECT_FALSE(control(panels[0], "PB_read")->isVisible());
    EXPECT_EQ(control<QLineEdit>(panels[0], "LE_read")->text(), QStringLiteral("Not Support"));
    EXPECT_FALSE(control(panels[0], "PB_notify")->isVisible());
    EXPECT_FALSE(control(panels[0], "tabWidget")->isVisible());

    // 0x000B subscribed on its own and hosts the command panels.
    EXPECT_FALSE(control(panels[1], "PB_notify")->isEnabled());
    auto* commands = control<QTabWidget>(panels[1], "tabWidget");
    EXPECT_TRUE(commands->isVisible());
    QStringList titles;
    for (int i = 0; i < commands->count(); ++i) {
        titles << commands->tabText(i);
    }
    EXPECT_EQ(titles, (QStringList{"固件信息", "LED", "关机重启", "磁场校准", "设置算法", "数据记录",
                                   "停止记录", "数据传输", "停止上传", "实时数据", "停止传输"}));
    EXPECT_EQ(commands->widget(commands->count() - 1)->objectName(),
              QStringLiteral("stoprttranswidget_instance"));
}

TEST_F(DeviceTabTest, CharacteristicPanelsReadWriteAndCopy) {
    // A device whose name carries markup, with one characteristic per kind of access.
    sim::DeviceProfile profile;
    profile.name = "Sensor_<b>09</b>";
    profile.address = "C4:7F:0E:21:5A:09";
    profile.services = {{sim::kSensorService,
                         {{0x0010, trelvano::ble::kPropertyRead, {0x41, 0x42, 0xFF}},
                          {0x0011, trelvano::ble::kPropertyWrite, {}},
                          {0x0012, trelvano::ble::kPropertyNotify, {}},
                          {0x0013, 0, {}}}}};
    const std::string id = sim::world().addDevice(profile);
    const int row = connectSensor(profile.name);
    auto tab = openTab(row);

    auto* name = control<QLabel>(tab.get(), "LBL_deviceName");
    // As plain text the tags stay visible characters instead of turning part of the name bold.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text(), QStringLiteral("Sensor_<b>09</b>"));

    const std::vector<BleFeatureWidget*> panels = featurePanels(*tab);
    ASSERT_EQ(panels.size(), 4u);
    BleFeatureWidget* readable = panels[0];
    BleFeatureWidget* writable = panels[1];

    control<QPushButton>(readable, "PB_read")->click();
    EXPECT_EQ(control<QLineEdit>(readable, "LE_readHex")->text(), QStringLiteral("41 42 ff "));
    // Only the start is compared, because 0xFF is not an ASCII character and what it turns into
    // depends on the decoding.
    EXPECT_TRUE(control<QLineEdit>(readable, "LE_read")->text().startsWith(QStringLiteral("AB")));
    control<QPushButton>(readable, "PB_copyAsHex")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("41 42 ff "));
    // The next read fails, and both fields must go empty so that the old value is not taken for a
    // new one.
    sim::world().setFault(id, sim::Fault::Read, true);
    control<QPushButton>(readable, "PB_read")->click();
    EXPECT_EQ(control<QLineEdit>(readable, "LE_readHex")->text(), QString());
    EXPECT_EQ(control<QLineEdit>(readable, "LE_read")->text(), QString());

    // Text, hex (a double blank leaves a zero byte) and the empty texts.
    sim::world().clearWrites();
    auto write = [&](const char* field, const char* button, const QString& text) {
        control<QLineEdit>(writable, field)->setText(text);
        control<QPushButton>(writable, button)->click();
    };
    write("LE_write", "PB_write", QStringLiteral("hi"));
    write("LE_writeHex", "PB_writeHex", QStringLiteral("01  ff"));
    write("LE_write", "PB_write", QString());
    write("LE_writeHex", "PB_writeHex", QString());
    std::vector<std::vector<std::uint8_t>> written;
    for (const sim::WriteRecord& record : sim::world().writes()) {
        EXPECT_EQ(record.charUuid, 0x0011);
        written.push_back(record.data);
    }
    // The hex results are those of a split at single blanks with an empty piece counted as zero:
    // 01, nothing, ff gives 01 00 ff, and an empty field is one empty piece, hence one zero byte.
    // An empty text field sends a write of no bytes.
    EXPECT_EQ(written, (std::vector<std::vector<std::uint8_t>>{{'h', 'i'}, {0x01, 0x00, 0xFF}, {}, {0x00}}));

    // Pasting only fills the field.
    QApplication::clipboard()->setText(QStringLiteral("0a 0b"));
    control<QPushButton>(writable, "PB_pasteAsHex")->click();
    EXPECT_EQ(control<QLineEdit>(writable, "LE_writeHex")->text(), QStringLiteral("0a 0b"));
    EXPECT_EQ(sim::world().writes().size(), 4u);

    // A notifying characteristic other than 0x000B waits for its button; one without any access
    // shows its id alone.
    EXPECT_TRUE(control(panels[2], "PB_notify")->isEnabled());
    EXPECT_FALSE(control(panels[2], "tabWidget")->isVisible());
    for (const char* hidden : {"PB_read", "LE_write", "PB_notify", "LE_notify"}) {
        EXPECT_FALSE(control(panels[3], hidden)->isVisible()) << hidden;
    }
}

TEST_F(DeviceTabTest, EveryNotificationIsALineOfItsOwnAlsoWhenTheSensorJoinsFrames) {
    const int row = connectSensor("Sensor_01");
    auto tab = openTab(row);
    LineRecorder recorder(notifyPanel(*tab));
    // Some notifications now carry two frames; such a pair must arrive as one line, while two
    // notifications must never share one.
    firmwareOf("C4:7F:0E:21:5A:01")->setFaultEvery(sim::FrameFault::Join, 5);

    // A second of frames arrives in one burst, the notifications closer together than any pump.
    constexpr std::size_t kQuatFrame = 23;
    writeCommand(row, {0x2D, 100, 0x01, 0x00});
    advanceClock(1s);
    // The reply to the stop command comes after the frames, so a line with code 31 means that all
    // of them have arrived.
    writeCommand(row, {0x30});
    ASSERT_TRUE(waitFor([&] { return hasLineWithCode(recorder, "31"); }));

    const QStringList lines = recorder.lines();
    // The start reply repeats the request: 0x64 is the 100 sent above, followed by the same 01 00.
    ASSERT_EQ(lines.first(), QStringLiteral("2e 01 64 01 00 "));
    EXPECT_EQ(lines.last(), QStringLiteral("31 01 "));
    std::vector<std::uint32_t> numbers;
    int joined = 0;
    for (int i = 1; i < lines.size() - 1; ++i) {
        const std::vector<std::uint32_t> inLine = frameNumbers(lines[i], kQuatFrame);
        // A joined notification holds two frames of 23 bytes, so a third frame in a line would
        // mean that notifications had run together.
        ASSERT_LE(inLine.size(), 2u) << "line " << i << " holds more than one notification";
        joined += inLine.size() == 2;
        numbers.insert(numbers.end(), inLine.begin(), inLine.end());
    }
    ASSERT_GE(numbers.size(), 99u);
    // Counting from 1 without a gap proves that no frame was lost, doubled or put out of order.
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        ASSERT_EQ(numbers[k], k + 1) << "frame " << k;
    }
    EXPECT_GE(joined, 10);  // the joined notifications came as they were sent
}

TEST_F(DeviceTabTest, TextOfASensorWhoseTabIsGoneStaysBounded) {
    const int row = connectSensor("Sensor_02");
    // The notification text is looked up by this handle, which still serves after the tab is gone.
    void* handle = QRX_SDK_getBleDevs()[row].devHandle;
    auto tab = openTab(row);
    writeCommand(row, {0x2D, 100, 0xFF, 0x1F});  // every group, 129-byte frames
    advanceClock(100ms);
    // Only the tab goes; the sensor stays connected and keeps streaming with nobody to take its
    // text.
    tab.reset();
    EXPECT_FALSE(notifyKeyState(handle).known);  // retired with its pump

    // At 100 frames a second this makes about 6000 notifications with no pump to drain them.
    advanceClock(60s);
    const NotifyKeyState state = notifyKeyState(handle);
    EXPECT_TRUE(state.known);
    EXPECT_FALSE(state.pumped);
    EXPECT_LE(state.pendingChars, kUndrainedTextLimit);
    // A 129-byte frame is 387 characters as hex text, two digits and a blank per byte. Ending less
    // than one such line below the limit shows that text is kept right up to it and not thrown
    // away wholesale.
    EXPECT_GT(state.pendingChars, kUndrainedTextLimit - 3 * 129);
    // Each notification is either still pending or counted as dropped, so the sum accounts for the
    // whole minute of frames.
    EXPECT_GE(state.dropped + state.pendingLines, 5999u);
}

TEST_F(DeviceTabTest, ClosingOneTabMidStreamLeavesTheOtherStreaming) {
    const int first = connectSensor("Sensor_01");
    const int second = connectSensor("Sensor_02");
    auto firstTab = openTab(first);
    auto secondTab = openTab(second);
    auto firstLines = std::make_unique<LineRecorder>(notifyPanel(*firstTab));
    LineRecorder secondLines(notifyPanel(*secondTab));
    writeCommand(first, {0x2D, 100, 0xFF, 0x1F});
    writeCommand(second, {0x2D, 100, 0xFF, 0x1F});

    // The sensors stream on another thread while the first one is disconnected and its tab goes.
    std::atomic<bool> streaming{true};
    // Simulated time moves on this thread, so closing the tab below runs against notifications in
    // progress. Each turn covers 5 ms of simulated time and sleeps for 1 ms of real time.
    std::thread clock([&] {
        while (streaming) {
            advanceClock(5ms);
            std::this_thread::sleep_for(1ms);
        }
    });
    // EXPECT instead of ASSERT up to the join: leaving early would destroy a std::thread that is
    // still joinable, which ends the program.
    EXPECT_TRUE(waitFor([&] { return firstLines->lines().size() > 50 && secondLines.lines().size() > 50; }));
    EXPECT_EQ(QRX_SDK_DisconnectDeviceByIndex(first), 0);
    firstLines.reset();
    firstTab.reset();
    // Counted after the first tab is gone, so the 100 further lines can only have come with it
    // closed.
    const int before = secondLines.lines().size();
    EXPECT_TRUE(waitFor([&] { return secondLines.lines().size() > before + 100; }));
    streaming = false;
    clock.join();
}

TEST_F(DeviceTabTest, TabsClosedRightAfterOpeningLeaveAWorkingProgram) {
    for (int round = 0; round < 10; ++round) {
        const int row = connectSensor("Sensor_03");
        auto tab = openTab(row);
        // One pass of the event loop may leave start-up work of the tab unfinished when the device
        // is disconnected and the tab is destroyed at the end of the round.
        QApplication::processEvents();
        EXPECT_EQ(QRX_SDK_DisconnectDeviceByIndex(row), 0);
    }
    // After ten such rounds the same sensor must still connect and answer a request made from its
    // panel.
    const int row = connectSensor("Sensor_03");
    auto tab = openTab(row);
    QWidget* info = control(tab.get(), "reqfwwidget_instance");
    control<QPushButton>(info, "PB_tx")->click();
    advanceClock(1ms);
    EXPECT_TRUE(waitFor([&] { return control<QLineEdit>(info, "LE_raw_rx")->text().startsWith("02 "); }));
}

}  // namespace
}  // namespace trelvano::app::test
