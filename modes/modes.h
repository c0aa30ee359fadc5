// The title screen and the screens its menu leads to.
#pragma once

#include <cstdint>

// 1 when no game was played (menu cancelled or window closed), 0 after a game.
uint8_t run_practice_mode();
uint8_t run_challenge_series();
void run_record_screen();

// The title menu's entries, top to bottom: each entry's name, and the
// screen it opens. A new entry is one more line in title.cpp's table.
struct TitleEntry {
    const char* name;
    // Runs the entry's screen and returns 0 when a game was played (the menu
    // music then starts again from its beginning) or 1 when none was (it
    // plays on). Null for "Exit": the main loop ends.
    uint8_t (*open)();
};
extern const TitleEntry title_entries[];
extern const int32_t title_entry_count;

// Index of the selected title entry; kept between visits of the title.
extern int32_t title_cursor;

// The title menu: the index of the confirmed entry of title_entries (0
// "Practice Mode", 1 "Challenge Series", 2 "Record", 3 "Exit"), or -1 when
// the window was closed (quit_requested is then set).
int32_t run_title_menu();
// The title screen's drawing for one frame, with the cursor on entry `cursor`.
void draw_title_screen(int32_t cursor);
