// The puzzle screen: the player takes pieces from the tray, moves and rotates
// them over the drop zone and drops them; the field then settles one shown
// step at a time until the game is won, lost or abandoned.
#include "screens/app_state.h"
#include "screens/look.h"
#include "screens/menu.h"
#include "screens/texts.h"
#include "platform/platform.h"
#include "screens/puzzle_screen.h"

namespace {

constexpr int cell_pixels = 32;
constexpr int field_left = 160;
constexpr int field_top = 33;

bool is_dango(int value) { return value >= Red && value <= Magenta; }

// One input of the table: its key, or any of its pad bits, held right now.
bool input_held(int key, uint32_t pad_bits) {
    return is_key_down(key) == 1 || (read_pad_state(1) & pad_bits) != 0;
}

void play_effect(int32_t handle) { play_sound(handle, PlayOnce, 1); }

}  // namespace

void draw_puzzle_frame(const Field& field, const PieceSet& pieces, const PuzzleView& view, int end,
                       int32_t chain_goal) {
    const int32_t red = make_color(255, 0, 0);
    const int32_t yellow = make_color(255, 255, 0);
    const int32_t cyan = make_color(0, 255, 255);
    const int32_t magenta = make_color(255, 0, 255);
    const int32_t white = make_color(255, 255, 255);
    const int column = view.drop_column;
    const int in_use = pieces_in_use(pieces);

    clear_screen();
    set_font_size(32);

    // The drop zone cursor, and the piece being chosen or positioned over it.
    draw_box(161 + cell_pixels * column, 33, 224 + cell_pixels * column, 96,
             view.state == Positioning ? yellow : red, 0);
    if (view.state == Choosing || view.state == Positioning) {
        const Piece& piece = pieces.pieces[view.tray_index];
        for (int i = 0; i < 4; ++i) {
            if (!is_dango(piece.cells[i])) continue;
            draw_text_format(field_left + cell_pixels * (column + i % 2), field_top + cell_pixels * (i / 2),
                             dango_color(piece.cells[i]), "%s", dango_glyph(piece.cells[i]));
        }
    }

    for (int r = 0; r < field_rows; ++r) {
        for (int c = 0; c < field_columns; ++c) {
            const int8_t value = field.cells[field_columns * r + c];
            if (!is_dango(value)) continue;
            draw_text(field_left + cell_pixels * c, field_top + cell_pixels * r, dango_glyph(value), dango_color(value),
                      0);
        }
    }

    set_font_size(16);
    // The counters: each fits in the 150 pixels left of the field, in
    // either language.
    draw_text_format(10, 22, cyan, screen_text(TextDangoLeft), count_dango(field));
    for (int color = Red; color <= Magenta; ++color) {
        // "　●×%d"
        draw_text_format(10, 38 + 16 * (color - Red), dango_color(color), "\x81\x40%s\x81\x7e%d", dango_glyph(color),
                         count_color(field, color));
    }
    draw_text_format(10, 118, cyan, screen_text(TextMoves), view.moves);
    draw_text_format(10, 150, cyan, screen_text(TextBestChain), view.best_chain);
    draw_text_format(10, 166, cyan, screen_text(TextCurrentChain), view.chain);
    if (chain_goal > 0) {
        // A pack level's goal, and whether the best chain has reached it.
        draw_text_format(10, 198, cyan, screen_text(TextChainGoal), chain_goal);
        const bool reached = view.best_chain >= chain_goal;
        draw_text(10, 214, screen_text(reached ? TextGoalReached : TextGoalNotYet), reached ? magenta : white, 0);
    }

    // The lower edge of the drop zone.
    draw_line(160, 97, 482, 97, magenta, 1);

    // The tray: title, cursor, pieces and their stocks.
    draw_text_format(496, 22, cyan, "%s", screen_text(TextTrayHeading));
    draw_box(495, 53 + 48 * view.tray_index, 624, 86 + 48 * view.tray_index, view.state == Choosing ? yellow : red,
             0);
    for (int l = 0; l < in_use; ++l) {
        for (int i = 0; i < 4; ++i) {
            const int8_t value = pieces.pieces[l].cells[i];
            if (!is_dango(value)) continue;
            draw_text_format(496 + 16 * (i % 2), 54 + 48 * l + 16 * (i / 2), dango_color(value), "%s",
                             dango_glyph(value));
        }
    }
    for (int l = 0; l < in_use; ++l) {
        const int32_t stock = pieces.pieces[l].stock;
        if (stock >= 0) {
            draw_text_format(544, 62 + 48 * l, red, "\x81\x7e%d", stock);  // "×%d"
        } else {
            draw_text_format(544, 62 + 48 * l, red, "\x81\x7e\x81\x87");  // "×∞"
        }
    }

    if (end == 1) {
        set_font_size(32);
        draw_text(160, 230, "Mission is complete.", magenta, 0);
        set_font_size(16);
        // "　　　　　Press Enter Key."
        draw_text(160, 262, "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40Press Enter Key.", white, 0);
    } else if (end == 2 || end == end_goal_missed) {
        const int32_t lost = make_color(200, 123, 255);
        set_font_size(32);
        draw_text(160, 230, "Mission is failure.", lost, 0);
        set_font_size(16);
        // "　　　　　Press Enter Key."
        draw_text(160, 262, "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40Press Enter Key.", white, 0);
        if (end == end_goal_missed) draw_text(160, 282, screen_text(TextGoalMissed), lost, 0);
    }
}

PlayResult run_puzzle(Field& field, PieceSet& pieces) { return run_puzzle(field, pieces, 0); }

PlayResult run_puzzle(Field& field, PieceSet& pieces, int32_t chain_goal) {
    select_back_buffer(back_buffer);

    PuzzleView view{};
    view.state = Choosing;
    uint8_t outcome = Won;
    const int in_use = pieces_in_use(pieces);

    for (;;) {
        // Settle one step and show it.
        const int32_t t0 = now_ms(0);
        const SettleResult r = settle_step(field);
        if (r == Removed) {
            ++view.chain;
            if (view.chain > view.best_chain) ++view.best_chain;
        }
        if (r == Settled && view.state == Dropped) view.state = Choosing;
        int end = r == Settled ? end_test(field, pieces) : 0;
        // With a goal, the field emptied with every piece is no win until
        // some drop's chain has reached it.
        if (end == 1 && chain_goal > 0 && view.best_chain < chain_goal) end = end_goal_missed;
        draw_puzzle_frame(field, pieces, view, end, chain_goal);
        flip_screen();
        if (end == 2 || end == end_goal_missed) outcome = Lost;
        if (r == Removed) play_effect(app_state.delete_sound);

        if (r != Settled) {
            // The pause counts from the start of the step, drawing included;
            // a closed window ends it early.
            pump_messages_until(t0, app_state.step_delay_ms);
            continue;
        }

        if (end != 0) {
            // The message stays up until it is confirmed or cancelled.
            if (wait_confirm_or_cancel() == NoInput) {
                app_state.quit_requested = 1;
                return {view.moves, view.best_chain, Abandoned};
            }
            return {view.moves, view.best_chain, outcome};
        }

        // One press; every input held in it acts, in this order.
        view.chain = 0;
        wait_for_key();
        if (input_held(key_left, pad_left) && view.state == Positioning && view.drop_column > 0) {
            play_effect(app_state.cursor_sound);
            --view.drop_column;
        }
        if (input_held(key_right, pad_right) && view.state == Positioning && view.drop_column < last_drop_column) {
            play_effect(app_state.cursor_sound);
            ++view.drop_column;
        }
        if (input_held(key_up, pad_up)) {
            if (view.state == Choosing && view.tray_index > 0) {
                play_effect(app_state.cursor_sound);
                --view.tray_index;
            } else if (view.state == Positioning) {
                play_effect(app_state.cursor_sound);
                rotate_clockwise(pieces.pieces[view.tray_index]);
            }
        }
        if (input_held(key_down, pad_down)) {
            if (view.state == Choosing && view.tray_index < in_use - 1) {
                play_effect(app_state.cursor_sound);
                ++view.tray_index;
            } else if (view.state == Positioning) {
                play_effect(app_state.cursor_sound);
                rotate_counterclockwise(pieces.pieces[view.tray_index]);
            }
        }
        // The cursor may have moved above: select and cancel act on the piece
        // now under it.
        Piece& chosen = pieces.pieces[view.tray_index];
        if (input_held(key_enter, pad_button_mask(app_state.select_button)) && chosen.stock != 0) {
            if (view.state == Choosing) {
                play_effect(app_state.delete_sound);
                view.state = Positioning;
            } else if (view.state == Positioning) {
                play_effect(app_state.delete_sound);
                view.state = Dropped;
                drop_piece(field, chosen, view.drop_column);
                ++view.moves;
            }
        }
        if (input_held(key_esc, pad_button_mask(app_state.cancel_button))) {
            // Cancel steps the turn back one phase; backing out of the tray
            // leaves the game.
            play_effect(app_state.cancel_sound);
            --view.state;
            if (view.state < Choosing) return {view.moves, view.best_chain, Abandoned};
        }

        if (pump_messages() == -1) {
            app_state.quit_requested = 1;
            return {view.moves, view.best_chain, Abandoned};
        }
    }
}
