// The forms and style sheets name the Windows fonts "Microsoft YaHei" and "Microsoft YaHei UI".
#pragma once

// Substitutes both by an installed font with Simplified Chinese glyphs, so that the Chinese
// texts render; does nothing when no such font is installed. Needs the QApplication.
void substituteChineseFonts();
