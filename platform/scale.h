// Filling a surface with the 640 x 480 picture at any factor: the largest
// that fits, shape kept, centred, nearest neighbour. Used by the SDL kit when
// the player asks for it (Configuration_data/scale); the default is the
// kit's own whole-number scaling.
#pragma once

#include <cstdint>

// Whether the settings file at path asks for filling: at least one
// character in it, counted as the game counts its settings (carriage
// returns skipped, a byte 26 ends the file). Only a regular file counts, and
// reading stops at the first byte that decides.
bool fill_setting_read(const char* path);

// The widest picture a column map serves; wider surfaces take SDL's path.
constexpr int fill_max_width = 32768;

// Where the picture lies on a surface: its top-left corner and its size.
struct FillRect {
    int x, y, w, h;
};

// Which source column each column of the picture shows, made for one
// picture width and kept until the surface's size changes.
struct FillMap {
    int width;  // 0: not made yet
    uint16_t column[fill_max_width];
};

// The picture's place on a surface of sw x sh pixels (both at least 1): the
// largest size of the 640 x 480 shape that fits, centred.
FillRect fill_rect(int sw, int sh);

// Destination column x (0 <= x < w) of a picture w wide shows source column
// x * 640 / w, rounded down; rows the same way.
int fill_source_column(int x, int w);
int fill_source_row(int y, int h);

// Makes the map for picture width w unless it is made for it already.
void fill_map_make(FillMap& map, int w);

// Copies src (640 x 480, 0x00RRGGBB) onto a 32-bit XRGB surface whose
// pixels start at dst with pitch bytes a row, into r (which lies inside the
// surface), each pixel or'ed with alpha. Rows showing the same source row
// are copied whole from the one above.
void fill_copy_xrgb(const uint32_t* src, uint8_t* dst, int pitch, FillRect r, FillMap& map, uint32_t alpha);
