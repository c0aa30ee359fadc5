// How a dango is shown: the "●" glyph of the default font in its colour,
// or, for a player who asked for shapes (app_state.shapes), a glyph of its
// colour's own in the same cell and the same colour, so that the four kinds
// are told apart without their colours.
#pragma once

#include <cstdint>

// The Shift-JIS text of a dango of colour 1 (Red) to 4 (Magenta): "●" for
// every colour, or with shapes Red "●", Green "▲", Blue "▼", Magenta "★".
// The glyphs of one set stay apart down to the 16-pixel cells of the tray.
// Any other value is shown as "●".
const char* dango_glyph(int color);

// The colour of a dango: Red (255, 0, 0), Green (0, 255, 0), Blue (100, 100,
// 255), Magenta (255, 0, 255); anything else as Magenta.
int32_t dango_color(int color);
