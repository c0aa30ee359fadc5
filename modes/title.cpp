// The title screen and its menu.
#include "modes/modes.h"

#include <iterator>

#include "screens/look.h"
#include "screens/menu.h"
#include "platform/platform.h"

const TitleEntry title_entries[] = {
    {"Practice Mode", PracticeScreen},
    {"Challenge Series", ChallengeScreen},
    {"Record", RecordScreen},
    {"Exit", NoScreen},
};
const int32_t title_entry_count = static_cast<int32_t>(std::size(title_entries));

uint8_t open_title_screen(TitleScreen screen) {
    switch (screen) {
    case PracticeScreen: return run_practice_mode();
    case ChallengeScreen: return run_challenge_series();
    case RecordScreen:
        run_record_screen();  // it only shows: the menu music plays on
        return 1;
    case NoScreen: break;
    }
    return 1;
}

int32_t title_cursor;

void draw_title_screen(int32_t cursor) {
    set_font_size(128);
    // Six one-pixel lines side by side make one diagonal bar.
    for (int i = 0; i < 6; ++i)
        draw_line(25 + i, 25, 450 + i / 2, 450 - (i + 1) / 2, make_color(100, 100, 50), 1);
    // One dango of each colour along the bar, 75 pixels apart.
    for (int color = 1; color <= 4; ++color) {
        const int at = 30 + 75 * (color - 1);
        draw_text(at, at, dango_glyph(color), dango_color(color), 0);
    }
    set_font_size(64);
    draw_text(90, 100, "Tamafuri", make_color(255, 255, 255), 0);
    draw_text(95, 105, "Tamafuri", make_color(0, 0, 255), 0);
    set_font_size(32);
    // The entries one line of 32 pixels apart.
    for (int32_t i = 0; i < title_entry_count; ++i)
        draw_text(200, 320 + 32 * i, title_entries[i].name, menu_item_color(i, cursor), 0);
    set_font_size(16);
    draw_text(450, 460, "(C) 2026 Tamafuri Team", make_color(100, 150, 255), 0);
}

int32_t run_title_menu() { return run_cursor_menu(title_entry_count, &title_cursor, false, true, draw_title_screen); }
