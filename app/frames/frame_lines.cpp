/*
 * Turns a line's hex text into bytes in a zero-filled buffer.
 */
#include "frames/frame_lines.h"

#include "support/hex_text.h"

NotificationBytes notificationBytes(const QString& line) {
    NotificationBytes bytes;
    hexStringToBytes(line, bytes.bytes.data(), NotificationBytes::kCapacity, &bytes.count);
    return bytes;
}
