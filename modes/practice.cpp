/*
 * Plays one practice game from menu to log: the chosen difficulty sets how full the random field
 * starts, run_puzzle plays it with eight random pieces, and the same index goes with the result to
 * the log. Field and pieces are built anew for each game from rand(), the field first.
 */
#include "modes/practice.h"

#include <cstdlib>

#include "screens/app_state.h"
#include "screens/menu.h"
#include "screens/puzzle_screen.h"
#include "screens/texts.h"
#include "modes/modes.h"
#include "platform/platform.h"
#include "rules/field.h"
#include "save/save_data.h"

namespace {

const TextId difficulty_items[3] = {TextFew, TextNormal, TextMany};

void draw_practice_menu(int32_t cursor) {
    set_font_size(64);
    draw_text(50, 50, "Practice Mode", make_color(255, 0, 0), 0);
    set_font_size(32);
    draw_text(50, 150, screen_text(TextNumberOfDango), make_color(255, 255, 255), 0);
    for (int32_t i = 0; i < 3; ++i) draw_text(55, 182 + 32 * i, screen_text(difficulty_items[i]), menu_item_color(i, cursor), 0);
}

}  // namespace

int32_t run_practice_menu() {
    int32_t cursor = 0;  // every visit opens on the first item
    return run_cursor_menu(3, &cursor, true, false, draw_practice_menu);
}

void fill_random_field(Field& field, int32_t target) {
    for (int i = 0; i < field_cells; ++i) field.cells[i] = Empty;
    while (count_dango(field) < target) {
        // A row may have gaps, since 0..4 is one value more than the colours 1..4. It must settle
        // fully before the next pass overwrites these cells.
        for (int i = 0; i < field_columns; ++i) field.cells[i] = static_cast<int8_t>(std::rand() % 5);
        while (settle_step(field) != Settled) {
        }
        // Dango left in the drop zone sat on a full column: drop them.
        for (int i = 0; i < drop_zone_cells; ++i) field.cells[i] = Empty;
    }
}

Piece& make_random_piece(Piece& piece, int32_t stock) {
    for (int i = 0; i < 4; ++i) piece.cells[i] = static_cast<int8_t>(std::rand() % 4 + 1);
    piece.stock = stock;
    return piece;
}

uint8_t run_practice_mode() {
    int32_t difficulty = run_practice_menu();
    // Cancel returns 1 with the menu music still playing; a finished game returns 0 after stopping
    // it.
    if (difficulty == -1) return 1;

    stop_sound(app_state.menu_music);
    Field field;
    // For example, difficulty 1 asks for at least 20 * (1 + 1) = 40 dango.
    fill_random_field(field, practice_target(difficulty));
    PieceSet pieces{};
    pieces.count = 8;
    for (int i = 0; i < 8; ++i) make_random_piece(pieces.pieces[i], -1);

    wait_ms(2000);
    play_sound(app_state.trial_music, PlayLoop, 1);
    PlayResult result = run_puzzle(field, pieces);
    stop_sound(app_state.trial_music);
    append_practice_log(difficulty, result.moves, result.best_chain, result.outcome);
    wait_ms(2000);
    return 0;
}
