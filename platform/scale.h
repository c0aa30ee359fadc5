// Filling a surface with the 640 x 480 picture at any factor: the largest
// that fits, shape kept, centred, nearest neighbour. Used by the SDL kit when
// the player asks for it (Configuration_data/scale); the default is the
// kit's own whole-number scaling, which the same copy serves (a picture k
// times 640 wide shows source column x / k). And finding what changed from
// one frame to the next, so that only that is copied and sent.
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

// ---- Sending only what changed ------------------------------------------------

// A part of the 640 x 480 picture: x0 <= x < x1, y0 <= y < y1.
struct PicturePart {
    int x0, y0, x1, y1;
};

// The most parts changed_parts reports; further changes widen the last one.
constexpr int max_changed_parts = 16;

// Where `now` differs from `before` (both 640 x 480; before's rows lie
// before_pitch pixels apart): one part for each run of changed rows, as wide
// as the changes in it, top to bottom, at most `max` (the last then reaches
// down over every change below it). Every changed pixel lies in a part.
// Returns how many; 0 when the two are the same.
int changed_parts(const uint32_t* now, const uint32_t* before, int before_pitch, PicturePart* out, int max);

// The destination pixels of the picture r whose source pixel lies in the
// part p, as a rectangle on the surface; empty (w or h 0) when the picture
// is smaller than the source and shows none of them.
FillRect fill_part_rect(FillRect r, PicturePart p);

// fill_copy_xrgb for the destination pixels of fill_part_rect (r, p) alone:
// the surface then holds what fill_copy_xrgb would have put there, and
// nothing else on it is touched.
void fill_copy_part_xrgb(const uint32_t* src, uint8_t* dst, int pitch, FillRect r, FillMap& map, uint32_t alpha,
                         PicturePart p);
