// The game's icon at every size the desktop uses, made when the game is
// built by `make_icon --source` (generated/icon_pictures.cpp) from the same
// drawing as the installed PNG files: at 16 pixels the window icon itself,
// at the other sizes the dango face drawn afresh. Linked into the SDL kit.
#pragma once

#include <cstdint>

// One picture: size x size ARGB8888 pixels, row by row, as runs of equal
// pixels; run i is icon_picture_runs[2 * i] pixels of icon_picture_runs[2 * i + 1].
struct IconPicture {
    uint32_t size;
    uint32_t first_run;
    uint32_t run_count;
};

// Smallest first.
extern const IconPicture icon_pictures[];
extern const uint32_t icon_picture_count;
extern const uint32_t icon_picture_runs[];
