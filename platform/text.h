// Text for the canvas: Shift-JIS decoding, the fixed-pitch Japanese Gothic
// face found through fontconfig, and a cache of rendered glyphs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/canvas.h"

// Finds and opens the font. 0, or -1 after one line on standard error.
// Safe to call more than once; later calls do nothing.
int text_init();
void text_shutdown();

// One character of a Shift-JIS string.
struct SjisChar {
    uint32_t codepoint;  // Unicode; U+FFFD for a byte sequence that maps to nothing
    int bytes;           // 1 (half-width cell) or 2 (full-width cell)
};

// Decodes the next character at s (which holds at least one byte before its
// zero terminator). A lead byte followed by the terminator counts as one byte.
SjisChar sjis_next(const char* s);

// Draws the zero-terminated Shift-JIS text with its first cell's top-left
// corner at (x, y): one byte is a cell of size/2 pixels, two bytes a cell of
// size pixels, the cell height is size. Clipped to the canvas.
void text_draw(Canvas& c, int x, int y, int size, const char* sjis, uint32_t color);
