/*
 * Turns held keys and pad bits into single menu actions, and runs the two blocking loops built on
 * them. A pass that does not return ends by pumping window messages, and a -1 there sets
 * app_state.quit_requested, which tells a closed window from a cancel.
 */
#include "screens/menu.h"

#include "screens/app_state.h"
#include "platform/platform.h"

uint32_t pad_button_mask(int32_t n) {
    // Doubling 1 n - 1 times in unsigned arithmetic: past 32 the bit runs off
    // the top and nothing is left.
    if (n < 1 || n > 32) return 0;
    // 1 gives bit 0, 5 gives 16, 32 the top bit; the guard is needed because shifting by 32 or
    // more is undefined.
    return 1u << (n - 1);
}

int32_t menu_item_color(int32_t item, int32_t selected) {
    return item == selected ? make_color(255, 0, 0) : make_color(100, 100, 255);
}

MenuInput poll_menu_input(bool honour_moves, bool honour_cancel) {
    wait_for_key();
    if (honour_moves) {
        if (is_key_down(key_up) == 1 || (read_pad_state(1) & pad_up) != 0) return MoveUp;
        if (is_key_down(key_down) == 1 || (read_pad_state(1) & pad_down) != 0) return MoveDown;
    }
    // A setting of 64, which load_button_setting gives for short files, masks to 0, so only the
    // key confirms.
    if (is_key_down(key_enter) == 1 || (read_pad_state(1) & pad_button_mask(app_state.select_button)) != 0)
        return Confirm;
    if (honour_cancel &&
        (is_key_down(key_esc) == 1 || (read_pad_state(1) & pad_button_mask(app_state.cancel_button)) != 0))
        return Cancel;
    return NoInput;
}

int32_t run_cursor_menu(int32_t item_count, int32_t* cursor, bool honour_cancel,
                        bool pause_after_confirm, MenuDrawStep draw) {
    select_back_buffer(back_buffer);
    for (;;) {
        clear_screen();
        draw(*cursor);
        flip_screen();
        switch (poll_menu_input(true, honour_cancel)) {
        case MoveUp:
            // The cursor stops at either end without wrapping: with 3 items, Down at 2 does
            // nothing and is silent.
            if (*cursor > 0) {
                play_sound(app_state.cursor_sound, PlayOnce, 1);
                --*cursor;
            }
            break;
        case MoveDown:
            if (*cursor < item_count - 1) {
                play_sound(app_state.cursor_sound, PlayOnce, 1);
                ++*cursor;
            }
            break;
        case Confirm:
            play_sound(app_state.delete_sound, PlayOnce, 1);
            // A closed window ends the pause early; the next screen's
            // pump_messages reports it.
            if (pause_after_confirm) pump_messages_until(now_ms(0), 500);
            // The caller's cursor keeps this position, so passing it again reopens the menu on the
            // same item.
            return *cursor;
        case Cancel:
            play_sound(app_state.cancel_sound, PlayOnce, 1);
            return -1;
        case NoInput:
            break;
        }
        if (pump_messages() == -1) {
            app_state.quit_requested = 1;
            return -1;
        }
    }
}

MenuInput wait_confirm_or_cancel() {
    for (;;) {
        // With moves ignored, Up held together with Enter confirms here.
        MenuInput in = poll_menu_input(false, true);
        if (in == Confirm) {
            play_sound(app_state.delete_sound, PlayOnce, 1);
            return Confirm;
        }
        if (in == Cancel) {
            play_sound(app_state.cancel_sound, PlayOnce, 1);
            return Cancel;
        }
        if (pump_messages() == -1) {
            app_state.quit_requested = 1;
            // The only NoInput returned, so run_puzzle can take it as a closed window.
            return NoInput;
        }
    }
}
