#include "screens/app_state.h"
#include "screens/menu.h"
#include "screens/puzzle_screen.h"
#include "screens/texts.h"
#include "rules/challenge_levels.h"
#include "modes/modes.h"
#include "modes/pack_game.h"
#include "modes/pack_screens.h"
#include "platform/platform.h"
#include "save/save_data.h"

// Fields row by row from the top, ten cells per row; trays in tray order,
// cells top-left, top-right, bottom-left, bottom-right, then the stock.
const ChallengeLevel challenge_levels[8] = {
    // Level 1
    {{{
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 1, 2, 0, 0, 0, 0,
         0, 0, 0, 0, 1, 2, 0, 0, 0, 0,
     }},
     {{{{1, 1, 2, 2}, 1}}, 1}},
    // Level 2
    {{{
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 1, 0, 0, 0, 0, 0,
     }},
     {{{{1, 2, 2, 2}, 3}}, 1}},
    // Level 3
    {{{
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         1, 0, 0, 4, 0, 0, 0, 0, 0, 0,
         4, 0, 1, 2, 0, 0, 0, 4, 0, 0,
         3, 0, 3, 4, 0, 4, 0, 1, 0, 1,
         2, 0, 4, 4, 1, 1, 3, 1, 4, 4,
     }},
     {{{{1, 1, 2, 2}, 6}, {{2, 4, 4, 4}, 4}, {{2, 3, 3, 2}, 3}, {{3, 1, 1, 3}, 2}}, 4}},
    // Level 4
    {{{
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         3, 1, 3, 3, 0, 0, 0, 0, 3, 0,
         3, 3, 1, 1, 1, 4, 4, 3, 2, 2,
         2, 2, 3, 2, 2, 2, 3, 4, 1, 2,
     }},
     {{{{3, 3, 3, 1}, 4}, {{2, 4, 4, 4}, 1}, {{2, 2, 4, 4}, 1}, {{2, 3, 3, 3}, 3}}, 4}},
    // Level 5
    {{{
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 3, 0, 0, 0, 0, 0,
         0, 0, 4, 0, 2, 0, 0, 0, 1, 2,
         0, 0, 4, 0, 1, 0, 0, 0, 4, 4,
         2, 0, 4, 3, 4, 0, 4, 0, 4, 1,
         3, 4, 2, 3, 4, 0, 3, 3, 2, 1,
         2, 1, 3, 4, 3, 0, 3, 1, 4, 2,
         1, 3, 3, 4, 1, 0, 1, 2, 2, 1,
     }},
     {{{{3, 3, 1, 3}, 10}, {{2, 3, 1, 1}, 1}, {{4, 4, 2, 2}, 4}, {{4, 4, 3, 3}, 2}}, 4}},
    // Level 6
    {{{
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 3, 0, 0,
         0, 0, 0, 0, 1, 3, 0, 3, 4, 0,
         0, 0, 3, 0, 4, 2, 1, 3, 2, 2,
         4, 0, 3, 4, 4, 2, 3, 2, 4, 4,
         3, 1, 1, 3, 3, 4, 4, 2, 3, 3,
         1, 3, 3, 1, 4, 3, 3, 1, 2, 3,
     }},
     {{{{1, 2, 4, 3}, 1}, {{1, 1, 1, 2}, 10}, {{1, 1, 2, 2}, 1}, {{4, 4, 4, 4}, 2}, {{1, 4, 3, 2}, 2}, {{4, 4, 2, 2}, 2}, {{2, 4, 2, 3}, 1}}, 7}},
    // Level 7
    {{{
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
         4, 0, 0, 0, 0, 0, 0, 0, 0, 3,
         3, 2, 0, 0, 0, 0, 0, 0, 0, 3,
         4, 3, 0, 4, 0, 0, 0, 2, 0, 3,
         4, 1, 0, 1, 0, 0, 0, 1, 0, 1,
         3, 4, 0, 3, 0, 0, 0, 3, 0, 4,
         2, 2, 0, 3, 0, 0, 1, 1, 0, 1,
         1, 4, 0, 2, 0, 4, 2, 4, 4, 3,
         1, 2, 0, 3, 0, 1, 2, 4, 3, 4,
         3, 4, 3, 3, 4, 1, 4, 3, 4, 1,
         2, 4, 1, 4, 1, 3, 3, 4, 1, 4,
     }},
     {{{{4, 4, 2, 3}, 4}, {{1, 1, 1, 4}, 18}, {{3, 3, 4, 3}, 5}, {{3, 3, 4, 4}, 11}}, 4}},
    // Level 8
    {{{
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
         0, 0, 0, 1, 0, 1, 1, 0, 0, 2,
         0, 0, 2, 3, 0, 3, 3, 0, 0, 1,
         2, 0, 1, 2, 0, 4, 2, 0, 3, 2,
         2, 1, 2, 4, 4, 3, 4, 0, 4, 4,
         1, 3, 2, 3, 4, 3, 3, 0, 3, 4,
         2, 4, 2, 4, 1, 2, 2, 1, 3, 3,
         3, 4, 4, 1, 4, 3, 4, 3, 4, 2,
         4, 3, 2, 4, 3, 2, 4, 2, 3, 4,
     }},
     {{{{1, 3, 1, 4}, 3}, {{2, 2, 2, 3}, 2}, {{2, 2, 2, 1}, 3}, {{4, 4, 4, 3}, 14}}, 4}},
};

namespace {

// Packs use these labels too, so a pack's level_count must not exceed 8 or the drawing loop would
// read past the end.
const char* const level_items[8] = {"Level1", "Level2", "Level3", "Level4",
                                    "Level5", "Level6", "Level7", "Level8"};

void draw_challenge_menu(int32_t cursor) {
    // A chosen pack shows its name as the title, only its levels, and the
    // mark of each.
    const Pack* pack = chosen_pack();
    const int32_t items = pack != nullptr ? pack->level_count : 8;
    if (pack != nullptr) {
        draw_pack_menu_title(*pack);
    } else {
        set_font_size(64);
        draw_text(50, 50, "Challenge Series", make_color(255, 0, 0), 0);
    }
    set_font_size(32);
    draw_text(50, 150, screen_text(TextDifficulty), make_color(255, 255, 255), 0);
    for (int32_t i = 0; i < items; ++i) {
        draw_text(55, 182 + 32 * i, level_items[i], menu_item_color(i, cursor), 0);
    }
    if (pack != nullptr) draw_pack_menu_marks(items);
}

// The first game that is not won marks the level as played; an existing
// marker, a clear above all, is left alone, even one that another game
// writes at this very moment. A pack keeps its progress apart: the series'
// markers stay as they are.
void mark_not_won(const Pack* pack, uint8_t level) {
    if (pack != nullptr) {
        mark_pack_level(level, false);
    } else {
        mark_level_played(level);
    }
}

}  // namespace

int32_t run_challenge_menu() {
    int32_t cursor = 0;  // every visit opens on Level1
    const Pack* pack = chosen_pack();
    if (pack != nullptr) load_pack_menu_marks();
    return run_cursor_menu(pack != nullptr ? pack->level_count : 8, &cursor, true, false, draw_challenge_menu);
}

uint8_t run_challenge_series() {
    const Pack* pack = chosen_pack();
    const int32_t levels = pack != nullptr ? pack->level_count : 8;
    int32_t chosen = run_challenge_menu();
    if (chosen < 0 || chosen >= levels) return 1;
    const int8_t index = static_cast<int8_t>(chosen);
    const uint8_t level = static_cast<uint8_t>(index + 1);

    // A page can be reloaded or left at any moment without the game hearing
    // of it: the level is marked played now, as a closed window would leave
    // it. A win writes its token over it all the same.
    if (ends_without_notice()) mark_not_won(pack, level);

    stop_sound(app_state.menu_music);
    wait_ms(2000);
    play_sound(app_state.challenge_music, PlayLoop, 1);

    // Copies of the level, so that the stocks are full again next time.
    const ChallengeLevel& played = pack != nullptr ? pack->levels[index] : challenge_levels[index];
    Field field = played.initial_field;
    PieceSet pieces = played.tray;
    // A pack's level may also ask for a chain: the screen shows and checks
    // it, and a field emptied without it is not won.
    const PlayResult result =
        pack != nullptr ? run_puzzle(field, pieces, pack->chain_goal[index]) : run_puzzle(field, pieces);

    if (!is_won(result)) {
        mark_not_won(pack, level);
    } else if (pack != nullptr) {
        mark_pack_level(level, true);
    } else {
        mark_level_cleared(level);
    }

    stop_sound(app_state.challenge_music);
    wait_ms(2000);
    return 0;
}
