// What the data panels should show and record for a frame, worked out from the frame's bytes
// at fixed offsets, independently of the panels' decoder.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

namespace trelvano::app::test {

using Frame = std::vector<std::uint8_t>;

// The whole frames with the given code in the lines, in order, each at the length its content
// flags give.
std::vector<Frame> framesIn(const QStringList& lines, std::uint8_t code);
std::uint32_t numberOf(const Frame& frame);
std::uint16_t contentOf(const Frame& frame);

// Where group bit starts in the frame, or -1 when the frame does not carry it.
long groupOffset(const Frame& frame, int bit);
float floatAt(const Frame& frame, std::size_t at);

// The text of group bit's field ("Not Support" when absent).
QString fieldText(const Frame& frame, int bit);
// The CSV header and the row of the frame without its time: one comma after every field.
std::string csvHeader(std::uint16_t content);
std::string csvRowWithoutTime(const Frame& frame);

// The names of the groups in bit order, as the controls CBX_<name> and LE_<name> carry them.
extern const char* const kGroups[13];
QString fieldName(int bit);

}  // namespace trelvano::app::test
