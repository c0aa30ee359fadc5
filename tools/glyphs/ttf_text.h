// The game's text as the font renders it through SDL2_ttf and fontconfig:
// the glyph generator (make_glyphs) draws the game's glyph table from it at
// build time, and a test compares the table with it. The game itself never
// links it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/canvas.h"

// Finds and opens the font. 0, or -1 after one line on standard error.
// Safe to call more than once; later calls do nothing.
int ttf_text_init();
void ttf_text_shutdown();

// The font file fontconfig chose and its family name ("" before init).
const char* ttf_font_file();
const char* ttf_font_family();

// The Unicode of the Shift-JIS character at sjis (U+FFFD for one that maps
// to nothing), decoded through iconv; *bytes gets its length, 1 or 2.
uint32_t ttf_unicode(const char* sjis, int* bytes);

// One run of ink: cell row dy, columns x0 .. x0 + len - 1.
struct TtfRun {
    int16_t dy, x0, len;
};

// The ink of the first character of sjis at the size, in its cell, as runs
// row by row from the top. 0, or -1 when the font has no glyph for it (or
// the size is outside 1 .. 256).
int ttf_glyph_runs(int size, const char* sjis, std::vector<TtfRun>& runs);

// Draws the text as the game drew it before its glyphs were prepared at
// build time: one byte is a cell of size/2 pixels, two bytes a cell of size
// pixels, the cell height is size. Clipped to the canvas.
void ttf_text_draw(Canvas& c, int x, int y, int size, const char* sjis, uint32_t color);
