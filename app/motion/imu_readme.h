// The instruction file "README.txt" of the motion-capture data folder.
#pragma once

#include <QString>

// Writes "README.txt" into folder unless it exists already: ten lines in the local 8-bit
// encoding, CR LF between them and none after the last. Returns the file's absolute path.
QString writeImuReadmeFile(const QString& folder);
