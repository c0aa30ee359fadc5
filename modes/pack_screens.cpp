#include "modes/pack_screens.h"

#include <cstring>

#include "modes/pack_game.h"
#include "platform/platform.h"
#include "save/save_data.h"
#include "screens/texts.h"

namespace {

// Where the parts of a list row stand: the name (up to 40 half-width
// characters), one mark a level, the levels cleared of all.
constexpr int list_name_x = 50, list_marks_x = 378, list_count_x = 514;
constexpr int list_top = 354, list_row = 16;
// Rows for other packs under the series' row, to the screen's foot.
constexpr int list_rows = 6;

int8_t menu_marks[pack_max_levels];

// A row of the list: the name in its colour, the marks, "cleared/levels".
void draw_list_row(int y, const char* name, int32_t name_color, const int8_t* marks, int levels) {
    const int32_t white = make_color(255, 255, 255);
    draw_text(list_name_x, y, name, name_color, 0);
    char row[2 * level_count + 1];
    size_t length = 0;
    int cleared = 0;
    for (int i = 0; i < levels; ++i) {
        const char* mark = screen_text(static_cast<TextId>(TextListNeverPlayed + marks[i]));
        const size_t n = std::strlen(mark);
        std::memcpy(row + length, mark, n);
        length += n;
        cleared += marks[i] == Cleared;
    }
    row[length] = 0;
    draw_text(list_marks_x, y, row, white, 0);
    draw_text_format(list_count_x, y, white, "%d/%d", cleared, levels);
}

}  // namespace

void draw_pack_menu_title(const Pack& pack) {
    // 64 pixels high where it fits beside the edge, as "Challenge Series"
    // does, otherwise 32 or 16, centred on the same line.
    const size_t length = std::strlen(pack.name);
    const int32_t red = make_color(255, 0, 0);
    if (length <= 18) {
        set_font_size(64);
        draw_text(50, 50, pack.name, red, 0);
    } else if (length <= 36) {
        set_font_size(32);
        draw_text(50, 66, pack.name, red, 0);
    } else {
        set_font_size(16);
        draw_text(50, 74, pack.name, red, 0);
    }
}

void load_pack_menu_marks() {
    for (int level = 1; level <= pack_max_levels; ++level) {
        menu_marks[level - 1] = static_cast<int8_t>(pack_level_mark(level));
    }
}

void draw_pack_menu_marks(int32_t levels) {
    // Two characters right of "Level1" (six at 16 pixels).
    const int32_t white = make_color(255, 255, 255);
    for (int32_t i = 0; i < levels && i < pack_max_levels; ++i) {
        draw_text(183, 182 + 32 * i, screen_text(static_cast<TextId>(TextNeverPlayed + menu_marks[i])), white, 0);
    }
}

void draw_pack_record_heading(const Pack& pack) {
    const int32_t cyan = make_color(0, 255, 255);
    if (std::strlen(pack.name) <= 36) {
        set_font_size(32);
        draw_text(50, 282, pack.name, cyan, 0);
    } else {
        set_font_size(16);
        draw_text(50, 290, pack.name, cyan, 0);
    }
}

void draw_played_packs(const Pack& pack) {
    set_font_size(16);
    int8_t series[level_count];
    for (int level = 1; level <= level_count; ++level) {
        series[level - 1] = static_cast<int8_t>(marker_mark(level_marker_path(level), level));
    }
    draw_list_row(list_top, "Challenge Series", make_color(0, 255, 255), series, level_count);

    char id[17];
    pack_id(pack, id);
    PlayedPack packs[list_rows];
    const int total = list_played_packs(packs, list_rows, id);
    // With more than there is room for, the last row says how many more.
    const int shown = total > list_rows ? list_rows - 1 : total;
    const int32_t white = make_color(255, 255, 255);
    for (int i = 0; i < shown; ++i) {
        draw_list_row(list_top + list_row * (i + 1), packs[i].name, white, packs[i].marks, packs[i].level_count);
    }
    if (total > shown) {
        draw_text_format(list_name_x, list_top + list_row * list_rows, white, screen_text(TextListMore), total - shown);
    }
}
