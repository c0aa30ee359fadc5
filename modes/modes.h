// The title screen and the screens its menu leads to.
#pragma once

#include <cstdint>

// 1 when no game was played (menu cancelled or window closed), 0 after a game.
uint8_t run_practice_mode();
uint8_t run_challenge_series();
void run_record_screen();

// The screens the title menu opens.
enum TitleScreen : int8_t { PracticeScreen, ChallengeScreen, RecordScreen, NoScreen };

// The title menu's entries, top to bottom: each entry's name and the screen
// it opens; NoScreen ("Exit") ends the main loop. A new entry is one line in
// title.cpp's table (and, for a new screen, its case in open_title_screen).
struct TitleEntry {
    const char* name;
    TitleScreen screen;
};
extern const TitleEntry title_entries[];
extern const int32_t title_entry_count;

// Runs the screen and returns 0 when a game was played (the menu music then
// starts again from its beginning) or 1 when none was (it plays on). The
// screens are called directly, never through a pointer: in the browser a
// wait unwinds the stack through direct calls only (Asyncify).
uint8_t open_title_screen(TitleScreen screen);

// Index of the selected title entry; kept between visits of the title.
extern int32_t title_cursor;

// The title menu: the index of the confirmed entry of title_entries (0
// "Practice Mode", 1 "Challenge Series", 2 "Record", 3 "Exit"), or -1 when
// the window was closed (quit_requested is then set).
int32_t run_title_menu();
// The title screen's drawing for one frame, with the cursor on entry `cursor`.
void draw_title_screen(int32_t cursor);
