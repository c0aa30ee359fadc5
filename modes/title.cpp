// The title screen and its menu.
#include "screens/app_state.h"
#include "screens/look.h"
#include "screens/menu.h"
#include "platform/platform.h"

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
    draw_text(200, 320, "Practice Mode", menu_item_color(0, cursor), 0);
    draw_text(200, 352, "Challenge Series", menu_item_color(1, cursor), 0);
    draw_text(200, 384, "Record", menu_item_color(2, cursor), 0);
    draw_text(200, 416, "Exit", menu_item_color(3, cursor), 0);
    set_font_size(16);
    draw_text(450, 460, "(C) 2026 Tamafuri Team", make_color(100, 150, 255), 0);
}

int32_t run_title_menu() { return run_cursor_menu(4, &title_cursor, false, true, draw_title_screen); }
