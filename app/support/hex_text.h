// Hex text, the form in which notifications travel to the panels and commands sit in their
// fields: each byte as two hex digits followed by one blank ("2f 01 ab ").
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

// Received lines are written in lower case, the command fields of the panels in upper case.
enum class HexCase { Lower, Upper };

// Appends each byte as two hex digits and one blank, the last byte included.
void appendHexBytes(QString& text, const std::uint8_t* data, std::size_t length,
                    HexCase letterCase = HexCase::Lower);
QString hexText(const std::uint8_t* data, std::size_t length, HexCase letterCase = HexCase::Lower);

// Turns hex text back into bytes. The text is trimmed and split at every single blank, keeping
// empty tokens (an empty text is one empty token). Each token takes the next byte of out: a
// non-empty token stores the low 8 bits of its value read as base 16 (0 when it is not a hex
// number); an empty token leaves the caller's byte as it was. Callers zero out first.
// Tokens past capacity are dropped: at most capacity bytes are written and *count is the number
// of tokens stored, so a line longer than the buffer keeps its first capacity bytes.
void hexStringToBytes(const QString& text, std::uint8_t* out, unsigned capacity, unsigned* count);

// The code of a notification line: its first two characters read as a hex number, or 0 when the
// line is shorter or they are not hex.
int hexLineCode(const QString& line);
