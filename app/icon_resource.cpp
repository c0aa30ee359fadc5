// The game's icon pictures. Resource 101 is the window icon: a pink, round
// dango face with two dark eyes on a transparent background, drawn below as
// one character per pixel.

#include "platform/platform.h"

namespace {

struct PaletteEntry {
    char key;
    uint32_t argb;
};

constexpr PaletteEntry dango_palette[] = {
    {'.', 0x00000000},  // transparent
    {'o', 0xffb0406a},  // outline
    {'p', 0xfff7a1c4},  // pink
    {'l', 0xffffd6e7},  // highlight
    {'e', 0xff2a1a22},  // eye
    {'w', 0xffffffff},  // glint in the eye
    {'c', 0xfff06e9a},  // cheek
    {'m', 0xff7a2848},  // mouth
};

constexpr const char* dango_face[16] = {
    "................",
    "....oooooooo....",
    "...ollllppppo...",
    "..ollllppppppo..",
    ".olllpppppppppo.",
    ".ollppppppppppo.",
    ".oppweppppweppo.",
    ".oppeeppppeeppo.",
    ".oppppppppppppo.",
    ".occpppmmpppcco.",
    ".oppppppppppppo.",
    ".oppppppppppppo.",
    "..oppppppppppo..",
    "...oppppppppo...",
    "....oooooooo....",
    "................",
};

uint32_t palette_colour(char key) {
    for (const PaletteEntry& e : dango_palette)
        if (e.key == key) return e.argb;
    return 0;
}

}  // namespace

int icon_resource_pixels(int resource_id, uint32_t out[256]) {
    if (resource_id != 101) return -1;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) out[y * 16 + x] = palette_colour(dango_face[y][x]);
    return 0;
}
