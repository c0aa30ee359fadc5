#include "screens/look.h"

#include "screens/app_state.h"
#include "platform/platform.h"

namespace {

const char* const round_dango = "\x81\x9c";  // ●

// Red, Green, Blue, Magenta: ● ▲ ▼ ★. A filled square or diamond would come
// too close to the round dango in a 16-pixel cell.
const char* const dango_shapes[4] = {"\x81\x9c", "\x81\xa3", "\x81\xa5", "\x81\x9a"};

}  // namespace

const char* dango_glyph(int color) {
    if (app_state.shapes == 0 || color < 1 || color > 4) return round_dango;
    return dango_shapes[color - 1];
}

int32_t dango_color(int color) {
    switch (color) {
        case 1: return make_color(255, 0, 0);
        case 2: return make_color(0, 255, 0);
        case 3: return make_color(100, 100, 255);
        default: return make_color(255, 0, 255);
    }
}
