// The rules the data panels share: lost-frame lines, field texts, the frames of a notification
// line, and the file names of the recordings.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <ostream>
#include <vector>

#include "frames/frame_lines.h"
#include "frames/frame_texts.h"
#include "frames/lost_frames.h"
#include "frames/record_file_name.h"

// Readable QString values in failure messages.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// One sequence of frame numbers with the answer expected after each. An empty string and "-"
// differ: the first is a line without text, the second no line at all.
struct LostCase {
    const char* name;
    std::vector<std::uint32_t> numbers;  // in order, from a fresh tracker
    std::vector<const char*> lines;      // every line the numbers produce ("-" for none)
};

// A fresh tracker expects frame 1. Up to five missing numbers are listed singly, six or more as a
// range: 7 then 13 lists 8 to 12, while 7 then 14 gives "[8~13]". A repeat or a step back gives an
// empty line, and counting goes on from the number received, so 3 after 7 makes 4 the next
// expected. A first number of 16777214 also gives an empty line, not a huge range.
TEST(LostFrames, LinesForGapsRepeatsRestartsAndTheWrap) {
    const std::vector<LostCase> cases = {
        {"first frame 1", {1}, {"-"}},
        {"first frame 5", {5}, {"1 2 3 4 "}},
        {"first frame 10", {10}, {"[1~9]"}},
        {"gap of five", {7, 13}, {"[1~6]", "8 9 10 11 12 "}},
        {"gap of six", {6, 7, 14}, {"1 2 3 4 5 ", "-", "[8~13]"}},
        {"repeat", {1, 2, 2, 3}, {"-", "-", "", "-"}},
        {"back to an earlier number", {1, 2, 3, 7, 3, 4}, {"-", "-", "-", "4 5 6 ", "", "-"}},
        {"the 24-bit wrap", {16777214, 16777215, 0, 1}, {"", "-", "-", "-"}},
        {"a gap across the wrap", {16777213, 1}, {"", "16777214 16777215 0 "}},
    };
    for (const LostCase& c : cases) {
        SCOPED_TRACE(c.name);
        LostFrameTracker tracker;
        // Stops the test before c.lines is indexed beyond its end when a case lists fewer answers
        // than numbers.
        ASSERT_EQ(c.numbers.size(), c.lines.size());
        for (std::size_t i = 0; i < c.numbers.size(); ++i) {
            const std::optional<QString> line = tracker.next(c.numbers[i]);
            if (std::strcmp(c.lines[i], "-") == 0) {
                // The message is built only when the check fails, which is when line holds a value
                // to print.
                EXPECT_FALSE(line.has_value()) << i << ": " << line->toStdString();
            } else {
                ASSERT_TRUE(line.has_value()) << i;
                EXPECT_EQ(*line, QString::fromLatin1(c.lines[i])) << i;
            }
        }
    }
}

// Pressure is shown with ten significant digits, and the inputs are exact as floats. 1e10 needs
// eleven digits and so switches to an exponent; 0.0000152587890625 does so for being below 0.0001,
// and loses its last two digits to rounding.
TEST(FieldTexts, SignsDecimalsAndPressure) {
    const float quat[] = {1, 0, 0, 0};
    EXPECT_EQ(signedValuesText(quat, 4, kQuatDecimals), QStringLiteral(" 1.0000  0.0000  0.0000  0.0000"));
    const float axes[] = {-1.5f, 0.25f, 0};
    EXPECT_EQ(signedValuesText(axes, 3, kVectorDecimals), QStringLiteral("-1.500  0.250  0.000"));
    // Rounds to zero at three decimals, yet the minus sign has to stay.
    const float small[] = {-0.0001f};
    EXPECT_EQ(signedValuesText(small, 1, kVectorDecimals), QStringLiteral("-0.000"));

    EXPECT_EQ(pressureText(101325.0f), QStringLiteral("101325"));
    EXPECT_EQ(pressureText(12.5f), QStringLiteral("12.5"));
    EXPECT_EQ(pressureText(1e10f), QStringLiteral("1e+10"));
    EXPECT_EQ(pressureText(0.0625f), QStringLiteral("0.0625"));
    EXPECT_EQ(pressureText(0.0000152587890625f), QStringLiteral("1.525878906e-05"));

    EXPECT_EQ(magStatusText(MagStatus{2, 45, 1234}), QStringLiteral("2 45 1234"));
    EXPECT_EQ(magCaliStateName(1), QStringLiteral("9-Axis Mode, complete"));
    EXPECT_FALSE(magCaliStateName(3).has_value());
}

// Builds a frame of the size its flags call for; only the low 24 bits of number fit in it.
std::vector<std::uint8_t> frame(std::uint8_t code, std::uint32_t number, std::uint16_t flags) {
    std::vector<std::uint8_t> bytes(frameSizeFor(flags), 0);
    bytes[0] = code;
    bytes[1] = number & 0xFF;
    bytes[2] = (number >> 8) & 0xFF;
    bytes[3] = (number >> 16) & 0xFF;
    bytes[4] = 100;
    bytes[5] = flags & 0xFF;
    bytes[6] = flags >> 8;
    // Each payload byte holds its own index, so a value read back tells which position it came
    // from.
    for (std::size_t i = kFrameHeaderSize; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

// std::copy does not grow its target, so the bytes given must fit into line.bytes.
NotificationBytes lineOf(const std::vector<std::uint8_t>& bytes) {
    NotificationBytes line;
    std::copy(bytes.begin(), bytes.end(), line.bytes.begin());
    line.count = static_cast<unsigned>(bytes.size());
    return line;
}

struct SeenFrame {
    std::uint32_t number;
    std::size_t size;
    std::uint8_t lastByte;
};

// Collects what forEachFrame hands to its callback, and checks that the count it returns matches
// the number of calls.
std::vector<SeenFrame> framesOf(const std::vector<std::uint8_t>& bytes, std::uint8_t code = CMD_RT_DATA) {
    std::vector<SeenFrame> seen;
    const int count = forEachFrame(lineOf(bytes), code, [&](const FrameBytes& f) {
        // The last byte is taken at the size the flags promise, not at f.size(), so for a frame
        // cut short this reads past its end on purpose.
        seen.push_back({f.frameNumber(), f.size(), f.u8(frameSizeFor(f.contentFlags()) - 1)});
    });
    EXPECT_EQ(static_cast<std::size_t>(count), seen.size());
    return seen;
}

TEST(FrameLines, EveryWholeFrameOfALineAtTheSizeItsContentGives) {
    std::vector<std::uint8_t> joined = frame(CMD_RT_DATA, 7, CONTENT_MOTION_CAPTURE);
    const std::vector<std::uint8_t> second = frame(CMD_RT_DATA, 8, CONTENT_QUAT);
    joined.insert(joined.end(), second.begin(), second.end());
    const std::vector<SeenFrame> both = framesOf(joined);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].number, 7u);
    EXPECT_EQ(both[0].size, 60u);
    // Index 59 is the last of the first frame's 60 bytes, so its payload value is 59 too.
    EXPECT_EQ(both[0].lastByte, 59);  // the second frame's bytes are not the first one's
    EXPECT_EQ(both[1].number, 8u);
    EXPECT_EQ(both[1].size, 23u);

    // A frame cut short reads as zero past its end; bytes after a frame that are no frame are
    // ignored; a line of another code has no frame.
    std::vector<std::uint8_t> cut = frame(CMD_RT_DATA, 9, CONTENT_ALL);
    // Fewer bytes than the flags call for: the frame is still reported, with the 50 bytes it has.
    cut.resize(50);
    const std::vector<SeenFrame> short_ = framesOf(cut);
    ASSERT_EQ(short_.size(), 1u);
    EXPECT_EQ(short_[0].size, 50u);
    EXPECT_EQ(short_[0].lastByte, 0);
    std::vector<std::uint8_t> tail = frame(CMD_RT_DATA, 10, 0);
    tail.push_back(0x31);
    tail.push_back(0x01);
    EXPECT_EQ(framesOf(tail).size(), 1u);
    EXPECT_TRUE(framesOf(frame(CMD_RECORD_DATA, 1, 0)).empty());
    // The same bytes count as a frame once their code is asked for, so the empty result above
    // comes from the code and not from the bare header.
    EXPECT_EQ(framesOf(frame(CMD_RECORD_DATA, 1, 0), CMD_RECORD_DATA).size(), 1u);
}

// Each slash, backslash, control character and pair of dots becomes one underscore:
// "../../etc/passwd" starts with four, two for the pairs and two for the slashes. The name with
// zero bytes is given its length of 6, as it would otherwise end at the first of them. In the last
// case the limit falls inside a surrogate pair, so the whole character goes and the result is one
// unit shorter than the limit.
TEST(RecordFileNames, NamesFromTheSensorAreMadeSafe) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"Sensor_01", "Sensor_01"},
        {"../../etc/passwd", "____etc_passwd"},
        {"a\\b/c", "a_b_c"},
        {QString::fromLatin1("24\0\0\x01\x7f", 6), "24____"},
        {"....", "__"},
        {"", "unnamed"},
        {QString::fromUtf8("传感器 1"), QString::fromUtf8("传感器 1")},
        {QString(100, QLatin1Char('a')), QString(kRecordNameLength, QLatin1Char('a'))},
        // A character outside the basic plane is never cut in half.
        {QString(kRecordNameLength - 1, QLatin1Char('a')) + QString::fromUtf8("😀"),
         QString(kRecordNameLength - 1, QLatin1Char('a'))},
    };
    for (const auto& [name, safe] : cases) {
        EXPECT_EQ(safeRecordName(name), safe) << name.toStdString();
    }
}

// Creates an empty file; the temporary QFile closes it at the end of the statement. A failed
// ASSERT_TRUE leaves only this helper, not the test that called it.
void touch(const QString& path) { ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly)) << path.toStdString(); }

TEST(RecordFileNames, ANameThatExistsGetsTheNextNumber) {
    QTemporaryDir dir;
    const QString prefix = dir.path() + QLatin1Char('/');
    // Single-digit month, day, minute and second show that each part is padded to two digits.
    const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9));
    const QString name = QStringLiteral("Sensor_01");
    EXPECT_EQ(recordFilePath(prefix, at, name), prefix + QStringLiteral("240305_140709_Sensor_01.csv"));
    // Asking for the path creates no file, so this call gets the same free name as the check
    // before it. Once touch has created that file, the next request moves on to "_2", and then to
    // "_3".
    touch(recordFilePath(prefix, at, name));
    EXPECT_EQ(recordFilePath(prefix, at, name), prefix + QStringLiteral("240305_140709_Sensor_01_2.csv"));
    touch(recordFilePath(prefix, at, name));
    EXPECT_EQ(recordFilePath(prefix, at, name), prefix + QStringLiteral("240305_140709_Sensor_01_3.csv"));
    // A name from the sensor never leaves the directory.
    EXPECT_EQ(QFileInfo(recordFilePath(prefix, at, QStringLiteral("../x"))).absolutePath(), dir.path());
}

}  // namespace
