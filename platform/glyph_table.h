// The glyphs of the game's font, rendered when the game is built (by
// tools/glyphs/make_glyphs, into glyph_table.cpp in the build folder) for
// every character the screens' texts hold and every printable ASCII
// character, at every size the screens draw text in. Nothing here needs a
// font library, so the game opens no font while it runs.
//
// A glyph is the ink of one character cell (size / 2 pixels wide for a
// one-byte character, size pixels for a two-byte one, size pixels high),
// rows from the top, as bands of rows that share the same runs of ink:
//
//   rows, runs, then runs times (x0, len)
//
// colours the columns x0 .. x0 + len - 1 of each of the band's rows. A glyph
// has `bands` such bands from row 0 down; rows below its last band are empty.
// Glyphs of the same ink share their bytes.
#pragma once

#include <cstdint>

struct GlyphEntry {
    uint16_t size;     // the font size (= line height) it is drawn at
    uint16_t code;     // Shift-JIS: the byte of a one-byte character, lead << 8 | trail of a two-byte one
    uint32_t offset;   // its first band in glyph_ink
    uint16_t bands;
};

// Sorted by size, then by code.
extern const GlyphEntry glyph_entries[];
extern const uint32_t glyph_entry_count;
extern const uint8_t glyph_ink[];
extern const uint32_t glyph_ink_size;

// Unicode of every two-byte character of code page 932, 0 where a pair of
// bytes is none: the lead byte's index among the 60 lead bytes (0x81 ..
// 0x9F, 0xE0 .. 0xFC) times 189, plus the trail byte - 0x40 (0x40 .. 0xFC).
constexpr int cp932_trail_count = 189;
extern const uint16_t cp932_unicode[60 * cp932_trail_count];
