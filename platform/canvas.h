// The 640 x 480 software canvas every frame is painted into, and the record of
// what was drawn on it. Shared by both kit implementations: the SDL kit copies
// the pixels to the window, the headless kit keeps them for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// Pixels are 0x00RRGGBB, row by row from the top-left corner.
struct Canvas {
    uint32_t px[screen_width * screen_height];
};

Canvas& canvas();

// One draw_text (or draw_text_format after formatting) call of the frame.
struct TextRecord {
    int x, y, size;
    int32_t color;
    std::string text;  // Shift-JIS bytes as drawn
};

// One draw_line ('L') or draw_box ('B') call of the frame.
struct ShapeRecord {
    char kind;
    int x1, y1, x2, y2;
    int32_t color;
};

// When on (the headless kit turns it on), every text and shape drawn since
// the last clear_screen is listed here; clear_screen empties the lists.
void draw_record_enable(bool on);
const std::vector<TextRecord>& drawn_texts();
const std::vector<ShapeRecord>& drawn_shapes();

// The current font size (16 until set_font_size changes it).
int current_font_size();
// Back to the start state: font size 16, black canvas, empty records.
void draw_reset();
