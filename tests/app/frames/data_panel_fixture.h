// A simulated sensor connected through the SDK with its device tab open, the lines its
// characteristic panel hands out recorded, and a record directory of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <trelvano/ble/sim.h>
#include <trelvano/ble/sim_sensor.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../sdk/sdk_test_support.h"
#include "device_tab_support.h"
#include "frame_expectations.h"
#include "support/app_globals.h"

namespace trelvano::app::test {

template <typename Widget = QWidget>
Widget* control(QObject* parent, const QString& name) {
    auto* found = parent->findChild<Widget*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

class DataPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        sdk::test::freshWorld();
        records = std::make_unique<QTemporaryDir>();
        g_recordDir = records->path() + QStringLiteral("/ExportAnimation/");
        row = connectSensor("Sensor_01");
        tab = openTab(row);
        host = notifyPanel(*tab);
        lines = std::make_unique<LineRecorder>(host);
        firmware = std::dynamic_pointer_cast<ble::sim::SensorFirmware>(
            ble::sim::world().firmware(sdk::test::deviceId("C4:7F:0E:21:5A:01")));
    }

    void TearDown() override {
        lines.reset();
        tab.reset();
        ble::sim::world().reset();
    }

    // Returns once every notification the sensor sent so far has reached the panels: the
    // firmware-information reply asked for now comes after them.
    void sync() { ASSERT_TRUE(syncLines(row, *lines)); }

    std::vector<Frame> frames(std::uint8_t code) const { return framesIn(lines->lines(), code); }

    // The CSV files of the record directory, oldest name first.
    QStringList csvFiles() const {
        QStringList files;
        for (const QString& name :
             QDir(g_recordDir).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name)) {
            files << g_recordDir + name;
        }
        return files;
    }

    std::unique_ptr<QTemporaryDir> records;
    int row = -1;
    std::unique_ptr<BleServiceWidget> tab;
    BleFeatureWidget* host = nullptr;
    std::unique_ptr<LineRecorder> lines;
    std::shared_ptr<ble::sim::SensorFirmware> firmware;
};

// The lines of a CSV file: split at every carriage return, which ends every line; no line feed
// anywhere.
inline std::vector<std::string> csvLines(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_TRUE(bytes.isEmpty() || bytes.endsWith('\r'));
    std::vector<std::string> result;
    for (const QByteArray& line : bytes.split('\r')) result.push_back(line.toStdString());
    if (!result.empty()) result.pop_back();  // after the last carriage return
    return result;
}

// The lines the file holds on disk now, while it may still be written: its carriage returns.
// Rows reach the disk about a second after the data stops, later on a loaded machine; rows that
// stayed in a buffer never come, so a test waits for them with waitFor's usual patience.
inline int linesOnDisk(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? static_cast<int>(file.readAll().count('\r')) : 0;
}

// The message box shown over panel now, or null.
inline QMessageBox* shownMessage(QWidget* panel) {
    QMessageBox* shown = nullptr;
    for (QMessageBox* box : panel->findChildren<QMessageBox*>()) {
        if (box->isVisible()) shown = box;
    }
    return shown;
}

// The message of a recording that a failed write stopped, shown over panel: it names the file,
// the error's text and the rows kept. Closes it and gives those rows; the file then holds whole
// lines only (csvLines checks that it ends with its carriage return).
inline long long writeFailureRows(QWidget* panel, const QString& file, int error) {
    QMessageBox* message = shownMessage(panel);
    EXPECT_NE(message, nullptr);
    if (message == nullptr) return -1;
    const QString head =
        QStringLiteral("数据文件写入失败，记录已停止：\n%1\n%2\n")
            .arg(QDir::toNativeSeparators(file), QString::fromLocal8Bit(std::strerror(error)));
    const QRegularExpressionMatch kept =
        QRegularExpression(QRegularExpression::escape(head) + QStringLiteral("已保存 (\\d+) 帧。$"))
            .match(message->text());
    EXPECT_TRUE(kept.hasMatch()) << message->text().toStdString();
    message->accept();
    return kept.hasMatch() ? kept.captured(1).toLongLong() : -1;
}

}  // namespace trelvano::app::test
