/*
 * Decodes strerror's text from the locale's encoding into a QString.
 */
#include "support/errno_text.h"

#include <cstring>

// The QString is a copy, as later strerror calls may overwrite the buffer.
QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
