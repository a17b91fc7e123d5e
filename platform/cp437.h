// Code page 437, the PC's character set, against Unicode.
//
// The screen model holds 8-bit PC codes; the terminal shows and sends Unicode.
// Forwards, every code has one glyph: 0x01-0x1F and 0x7F are the PC's pictures
// (smileys, card suits, arrows, the house), never control characters; code 0
// is shown as a blank and code 255 as a no-break space. Backwards, a Unicode
// character maps to the code whose glyph it is, or to nothing when the code
// page lacks it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The code point the PC screen shows for `code`: U+0020 for 0, U+00A0 for 255,
// the picture for 0x01-0x1F and 0x7F, ASCII for 0x20-0x7E.
char32_t cp437_to_unicode(uint8_t code);

// The UTF-8 bytes of cp437_to_unicode(code): 1 to 3 bytes, never a C0 control
// byte, never empty. The view points into a static table.
std::string_view cp437_utf8(uint8_t code);

// The code whose glyph `cp` is, or nullopt when code page 437 has no such
// character (U+20AC, U+00F8, any CJK character...). U+0000-U+007F map to
// themselves (ASCII and the C0 controls share their numbers with the code
// page); U+0020 gives 32, not 0; U+00A0 gives 255. A few other drawings of the
// same glyph are accepted too: U+25B6 and U+25C0 (16, 17), U+03B2 beta (225),
// U+03BC mu (230) and U+2126 ohm (234).
std::optional<uint8_t> unicode_to_cp437(char32_t cp);

// A code's glyph on a terminal whose character set is not UTF-8: a byte of
// ASCII, or, where `line_drawing`, the byte that draws the nearest line in the
// DEC special graphics set (q for both rules, x for both bars, l k m j for
// the corners, t u v w n for the joints; double lines drawn single). The
// other codes give their nearest ASCII character: letters without their
// accents, Greek letters as Latin ones, shades and blocks as '#' ':' '%',
// arrows as > < ^ v, 0 and 255 as a space.
struct NarrowGlyph {
  char byte;
  bool line_drawing;
};
NarrowGlyph cp437_narrow(uint8_t code);

// The code a character typed at the terminal enters as: unicode_to_cp437(cp)
// for cp >= U+0080, except for the pictures of codes 1-31 (U+263A ... U+25BC,
// including U+00B6 pilcrow = 20 and U+00A7 section sign = 21) that the line
// editor reads as commands: typed or pasted, those would arrive as control
// characters and act (the note U+266A would be Enter, the arrow U+2190 Esc),
// so they give nullopt, a character the keyboard cannot give. The pictures
// of the codes the editor keeps as literal characters (kTypablePictureCodes)
// are typed as those codes, as is the house U+2302 (127).
// REQUIRES: cp >= U+0080 (single bytes are the key decoder's business; for
// smaller cp the result is cp itself).
std::optional<uint8_t> typed_cp437(char32_t cp);

// The codes below 32 whose pictures can be typed: those that line entry
// keeps in the line as literal characters (Ctrl+A, D, O, P, Q, S, V to Z).
inline constexpr uint8_t kTypablePictureCodes[] = {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26};

}  // namespace platform
