#include "motion/imu_csv_export.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <cerrno>
#include <memory>

#include "motion/checked_file.h"
#include "support/errno_text.h"

namespace {

const char* const kLineEnd = "\r\n";
constexpr int kChunkChars = 64 * 1024;

void writeSensorValues(QTextStream& out, const RTTRANS_BLE2RMT& frame) {
    for (const float value : imuRowValues(frame)) out << value << ',';
}

// One data row: the time, the row number, then the values of hip, left foot and right foot.
void writeImuCsvLine(QTextStream& out, int row, double seconds, const RTTRANS_BLE2RMT& hip,
                     const RTTRANS_BLE2RMT& leftFoot, const RTTRANS_BLE2RMT& rightFoot) {
    out << seconds << ',' << row << ',';
    writeSensorValues(out, hip);
    writeSensorValues(out, leftFoot);
    writeSensorValues(out, rightFoot);
    out << kLineEnd;
}

}  // namespace

QString imuCsvPath(const QString& rawPath) { return rawPath + QStringLiteral(".csv"); }

QString imuCsvHeaderLine() {
    static const char* const kSensors[] = {"Hip", "Left Foot", "Right Foot"};
    // The third Euler name carries a blank before its parenthesis; readers of the files expect it.
    static const char* const kValues[] = {
        "quat_w", "quat_x", "quat_y",  "quat_z",  "euler(ZYX)_x", "euler(ZYX)_y", "euler(ZYX )_z", "gyro_x",
        "gyro_y", "gyro_z", "accel_x", "accel_y", "accel_z",      "mag_x",        "mag_y",         "mag_z",
    };
    QString line = QStringLiteral("Time(s),Frame,");
    for (const char* sensor : kSensors) {
        for (const char* value : kValues)
            line += QStringLiteral("%1 %2,").arg(QLatin1String(sensor), QLatin1String(value));
    }
    // 2 leading columns and 3 times 16 values make 50, each closed by a comma.
    return line;
}

ImuCsvResult exportImuCsv(const QString& rawPath) {
    ImuCsvResult result;
    ImuDataHeader header{};
    switch (readImuDataHeader(rawPath, header)) {
        case ImuHeaderRead::CannotOpen:
            result.status = ImuCsvStatus::CannotOpenData;
            return result;
        case ImuHeaderRead::TooShort:
            result.status = ImuCsvStatus::WrongFormat;
            return result;
        case ImuHeaderRead::WrongMagic:  // not examined here: the viewer checked it when the file was chosen
        case ImuHeaderRead::Ok:
            break;
    }
    const QString csvPath = imuCsvPath(rawPath);
    const std::unique_ptr<CheckedFile> file = CheckedFile::create(csvPath);
    if (!file) {
        result.status = ImuCsvStatus::CannotCreateCsv;
        // There is no file object to ask for its error yet, so the reason comes from errno itself.
        result.error = errnoText(errno);
        return result;
    }
    // The text goes to the file a chunk at a time; the first write that fails ends the export.
    QString text;
    QTextStream out(&text);
    bool written = true;
    const auto writeOut = [&] {
        // Header and numbers are plain ASCII, so Latin-1 loses nothing and gives one byte per
        // character.
        const QByteArray bytes = text.toLatin1();
        text.clear();
        file->append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        // After a failure flush is not called again, so error() keeps the cause of the first one.
        written = written && file->flush();
        return written;
    };
    out << imuCsvHeaderLine() << kLineEnd;
    int row = 0;
    // Gaps in the data files are reported in result.read alone; status stays Written for them.
    result.read = readImuDataFiles(header.frameCount, rawPath,
                                   [&](double seconds, const RTTRANS_BLE2RMT& hip,
                                       const RTTRANS_BLE2RMT& leftFoot, const RTTRANS_BLE2RMT& rightFoot) {
                                       writeImuCsvLine(out, ++row, seconds, hip, leftFoot, rightFoot);
                                       // The size is tested after a whole row, so a chunk can
                                       // exceed 65536 characters by part of a row. Returning false
                                       // tells the reader to stop.
                                       return text.size() < kChunkChars || writeOut();
                                   });
    // The last, partly filled chunk is written here. Closing is part of the test because it can
    // report an error too.
    if (!writeOut() || !file->close()) {
        result.status = ImuCsvStatus::WriteFailed;
        result.error = errnoText(file->error());
        // If writeOut failed, the file is still open here; if close failed, this second call does
        // nothing. The error text is taken first, as another failing close would replace it.
        file->close();
        QFile::remove(csvPath);
    }
    return result;
}
