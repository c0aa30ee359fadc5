// Text for the canvas: Shift-JIS decoding and the glyphs of the fixed-pitch
// Japanese Gothic face, prepared when the game was built (glyph_table.h).
// Nothing here opens a font or needs starting.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/canvas.h"
#include "platform/glyph_table.h"

// One character of a Shift-JIS string.
struct SjisChar {
    uint32_t codepoint;  // Unicode; U+FFFD for a byte sequence that maps to nothing
    int bytes;           // 1 (half-width cell) or 2 (full-width cell)
};

// Decodes the next character at s (which holds at least one byte before its
// zero terminator). A lead byte followed by the terminator counts as one byte.
SjisChar sjis_next(const char* s);

// The Shift-JIS text as UTF-8 in out (size bytes, terminator included),
// cut before the first character that does not fit: the window's caption,
// the page's title.
void sjis_to_utf8(const char* sjis, char* out, size_t size);

// Draws the zero-terminated Shift-JIS text with its first cell's top-left
// corner at (x, y): one byte is a cell of size/2 pixels, two bytes a cell of
// size pixels, the cell height is size. Clipped to the canvas. A space or a
// control character takes its cell and shows nothing.
void text_draw(Canvas& c, int x, int y, int size, const char* sjis, uint32_t color);

// The glyph of a character (code as in GlyphEntry) at a size, or nullptr
// when the table has none.
const GlyphEntry* text_glyph(int size, unsigned code);

// Every character text_draw was asked to draw, on the canvas or off it,
// whose glyph the table lacks is counted (a space and a control character
// need none): the screens' texts must never meet one. The first one is kept
// for the message of a test.
struct GlyphMiss {
    int size;
    unsigned code;
};
int64_t text_glyph_misses();
GlyphMiss text_first_glyph_miss();
void text_reset_glyph_misses();
