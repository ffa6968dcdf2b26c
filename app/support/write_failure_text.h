#pragma once

#include <QString>
#include <cstdint>

// The message of a recording that a failed write stopped: heading (what stopped), the file, why
// (errno's text) and the frames its files keep, each on a line of its own.
QString writeFailureText(const QString& heading, const QString& path, int error, std::int64_t framesKept);
