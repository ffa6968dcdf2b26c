// The page's recording viewer, its nine plots and the CSV export.
#include <qcustomplot.h>

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <algorithm>

#include "motion/imu_csv_export.h"
#include "motion/imu_data_reader.h"
#include "motion/imu_work_mode.h"
#include "support/app_globals.h"
#include "support/ensure_dir.h"
#include "ui_ImuWorkMode.h"

namespace {

constexpr int kAxesPerPlot = 3;
constexpr double kInitialRange = 185;
constexpr double kLeastRange = 180;
const QCPRange kEmptyKeyRange(0, 5);  // the key range of a new plot

// Graph data of one quantity of one sensor, x, y and z.
using SensorSeries = std::array<QVector<QCPGraphData>, kAxesPerPlot>;

// series[group][sensor]: angular rate, magnetic field and Euler angles of each sensor.
using PlotSeries = std::array<std::array<SensorSeries, kImuSensorCount>, 3>;

void append(SensorSeries& series, double t, const float* values) {
    for (int axis = 0; axis < kAxesPerPlot; ++axis) series[axis].append(QCPGraphData(t, values[axis]));
}

// Adds one row of the recording to the data of the nine plots.
void plotImuFrame(PlotSeries& series, double t, const RTTRANS_BLE2RMT& hip, const RTTRANS_BLE2RMT& leftFoot,
                  const RTTRANS_BLE2RMT& rightFoot) {
    const RTTRANS_BLE2RMT* frames[kImuSensorCount] = {&hip, &leftFoot, &rightFoot};
    for (int k = 0; k < kImuSensorCount; ++k) {
        const float gyro[] = {frames[k]->gyro[0], frames[k]->gyro[1], frames[k]->gyro[2]};
        const float mag[] = {frames[k]->mag[0], frames[k]->mag[1], frames[k]->mag[2]};
        const float euler[] = {frames[k]->euler[0], frames[k]->euler[1], frames[k]->euler[2]};
        append(series[0][k], t, gyro);
        append(series[1][k], t, mag);
        append(series[2][k], t, euler);
    }
}

struct FiniteRange {
    double lower = -kLeastRange;
    double upper = kLeastRange;
};

// The value range of one group's graphs, at least -180 .. 180; a value that is not finite or not
// plausible (a damaged record) is left out, so that it cannot keep the axis from taking the others.
FiniteRange finiteRange(const std::array<SensorSeries, kImuSensorCount>& group) {
    FiniteRange range;
    for (const SensorSeries& sensor : group) {
        for (const QVector<QCPGraphData>& graph : sensor) {
            for (const QCPGraphData& point : graph) {
                if (!isPlausibleImuValue(point.value)) continue;
                range.lower = std::min(range.lower, point.value);
                range.upper = std::max(range.upper, point.value);
            }
        }
    }
    return range;
}

QString wrongFormatText() { return QStringLiteral("当前文件格式错误，不是KALVORN Y8存储的数据文件！"); }

// What a read of a recording found that a whole one would not have, after a line with the rows
// that were shown or exported; empty for a whole recording.
QString readProblemsText(const ImuReadResult& read, const QString& done) {
    const QStringList problems = describeImuReadProblems(read);
    if (problems.isEmpty()) return QString();
    const QString heading = read.complete() ? QStringLiteral("数据文件有误，%1了 %2 帧：\n")
                                            : QStringLiteral("数据文件不完整，%1了 %2 帧：\n");
    return heading.arg(done).arg(read.rows) + problems.join(QLatin1Char('\n'));
}

// The time of the last write to the recording's ".raw" file or one of its data files.
QDateTime lastWriteOfRecording(const QString& rawPath) {
    QDateTime last = QFileInfo(rawPath).lastModified();
    for (int part : kPartsInRowOrder) {
        const QFileInfo data(imuDataFilePath(rawPath, part));
        if (data.exists()) last = std::max(last, data.lastModified());
    }
    return last;
}

}  // namespace

std::array<ImuWorkMode::PlotGroup, 3> ImuWorkMode::plotGroups() const {
    // Angular rate, magnetic field, Euler angles.
    return {
        PlotGroup{ui->widget_CustomPlot_Angle1, ui->widget_CustomPlot_Angle2, ui->widget_CustomPlot_Angle3},
        PlotGroup{ui->widget_CustomPlot_AcclSpeed1, ui->widget_CustomPlot_AcclSpeed2,
                  ui->widget_CustomPlot_AcclSpeed3},
        PlotGroup{ui->widget_CustomPlot_quatXYZ1, ui->widget_CustomPlot_quatXYZ2,
                  ui->widget_CustomPlot_quatXYZ3}};
}

void ImuWorkMode::styleImuPlot(QCustomPlot* plot, const QString& title) {
    plot->setStyleSheet(QStringLiteral("background-color:rgb(54,78,111);"));
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    plot->clearGraphs();
    plot->setBackground(QBrush(Qt::white));
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables);
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(
        0, 0, new QCPTextElement(plot, title, QFont(QStringLiteral("Microsoft YaHei"), 11)));

    plot->legend->setFont(font);
    plot->legend->setVisible(true);
    plot->legend->setBrush(QBrush(Qt::transparent));
    plot->legend->setTextColor(Qt::black);
    plot->legend->setBorderPen(Qt::NoPen);
    const QPen axisPen(QColor(30, 30, 30), 2);
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        axis->setLabelFont(font);
        axis->setTickLabelFont(font);
        axis->setLabel(QString());
        axis->setBasePen(axisPen);
        axis->setTickPen(axisPen);
        axis->setSubTickPen(axisPen);
        axis->setTickLabelColor(QColor(30, 30, 30));
        axis->setUpperEnding(QCPLineEnding(QCPLineEnding::esSpikeArrow, 8, 10));
    }
    plot->yAxis->setRange(-kInitialRange, kInitialRange);
    const char* const names[kAxesPerPlot] = {"X", "Y", "Z"};
    for (int axis = 0; axis < kAxesPerPlot; ++axis) {
        QCPGraph* graph = plot->addGraph();
        graph->setName(QString::fromLatin1(names[axis]));
        graph->setPen(m_graphPens[axis]);
    }
    connect(plot->xAxis, SIGNAL(rangeChanged(QCPRange)), plot->xAxis2, SLOT(setRange(QCPRange)));
    connect(plot->yAxis, SIGNAL(rangeChanged(QCPRange)), plot->yAxis2, SLOT(setRange(QCPRange)));
}

void ImuWorkMode::onSelectImuDataFile() {
    const QString folder = g_appDir + QStringLiteral("/ImuData");
    ensureDir(folder, QString());
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择数据文件"), folder,
                                                      QStringLiteral("NOLT数据文件(*.raw)"));
    if (path.isEmpty()) return;
    viewImuDataFile(path);
}

void ImuWorkMode::viewImuDataFile(const QString& path) {
    ImuDataHeader header{};
    switch (readImuDataHeader(path, header)) {
        case ImuHeaderRead::CannotOpen:
            QMessageBox::warning(this, QStringLiteral("错误"), QStringLiteral("打开数据文件失败！"));
            return;
        case ImuHeaderRead::TooShort:
        case ImuHeaderRead::WrongMagic:
            QMessageBox::warning(this, QStringLiteral("错误"), wrongFormatText());
            return;
        case ImuHeaderRead::Ok:
            break;
    }
    ui->lineEdit_Path_2->setText(path);

    // The data of all rows goes in first, then every plot is drawn once.
    PlotSeries series;
    const ImuReadResult read =
        readImuDataFiles(header.frameCount, path,
                         [&series](double t, const RTTRANS_BLE2RMT& hip, const RTTRANS_BLE2RMT& leftFoot,
                                   const RTTRANS_BLE2RMT& rightFoot) {
                             plotImuFrame(series, t, hip, leftFoot, rightFoot);
                             return true;
                         });

    const auto groups = plotGroups();
    for (int g = 0; g < 3; ++g) {
        for (int k = 0; k < kImuSensorCount; ++k) {
            for (int axis = 0; axis < kAxesPerPlot; ++axis) {
                groups[g][k]->graph(axis)->data()->set(series[g][k][axis], true);
            }
        }
    }
    bool found = false;
    QCPRange keys = ui->widget_CustomPlot_AcclSpeed1->graph(0)->getKeyRange(found);
    // Without rows the time axis is that of a new plot, not the previous recording's; the one
    // time of a single row starts an axis of that length.
    if (!found) {
        keys = kEmptyKeyRange;
    } else if (keys.size() <= 0) {
        keys = QCPRange(keys.lower, keys.lower + kEmptyKeyRange.size());
    }
    // The groups side by side share one value range, at least -180 .. 180.
    for (int g = 0; g < 3; ++g) {
        const FiniteRange values = finiteRange(series[g]);
        for (QCustomPlot* plot : groups[g]) {
            plot->yAxis->setRange(values.lower, values.upper);
            plot->xAxis->setRange(keys);
            plot->replot();
        }
    }
    const QString problems = readProblemsText(read, QStringLiteral("显示"));
    if (!problems.isEmpty()) QMessageBox::warning(this, QStringLiteral("提示"), problems);
}

void ImuWorkMode::onExportImuCsv() {
    const QString path = ui->lineEdit_Path_2->text();
    if (path.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("请先选择数据文件！"));
        return;
    }
    // An export made before the recording's last write is replaced.
    const QFileInfo csv(imuCsvPath(path));
    if (csv.exists() && !(csv.lastModified() < lastWriteOfRecording(path))) {
        QMessageBox::information(this, QStringLiteral("提示"),
                                 QStringLiteral("已经导出过当前数据文件的CSV文件！"));
        return;
    }
    exportImuCsv(path);
}

void ImuWorkMode::exportImuCsv(const QString& path) {
    const ImuCsvResult result = ::exportImuCsv(path);
    switch (result.status) {
        case ImuCsvStatus::CannotOpenData:
            QMessageBox::warning(this, QStringLiteral("错误"), QStringLiteral("打开数据文件失败！"));
            break;
        case ImuCsvStatus::WrongFormat:
            QMessageBox::warning(this, QStringLiteral("错误"), wrongFormatText());
            break;
        case ImuCsvStatus::CannotCreateCsv:
        case ImuCsvStatus::WriteFailed:
            QMessageBox::warning(this, QStringLiteral("错误"),
                                 QStringLiteral("导出CSV文件失败：\n%1\n%2")
                                     .arg(QDir::toNativeSeparators(imuCsvPath(path)), result.error));
            break;
        case ImuCsvStatus::Written: {
            const QString problems = readProblemsText(result.read, QStringLiteral("导出"));
            if (!problems.isEmpty()) QMessageBox::warning(this, QStringLiteral("提示"), problems);
            break;
        }
    }
}
