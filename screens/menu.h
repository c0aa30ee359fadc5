// The input machinery the game's screens share: pad button masks, menu
// colours, one press read as a menu action, the cursor-menu loop and the
// press-to-continue wait.
#pragma once

#include <cstdint>

enum MenuInput : int8_t { NoInput, MoveUp, MoveDown, Confirm, Cancel };

// 1 shifted left by n - 1 for n from 1 to 32, 0 for n of 33 or more.
uint32_t pad_button_mask(int32_t n);
// Red (255, 0, 0) for the selected item, (100, 100, 255) for the others.
int32_t menu_item_color(int32_t item, int32_t selected);
// Waits for a new press and reads it as one MenuInput (Up beats Down, both
// beat Confirm, Confirm beats Cancel).
MenuInput poll_menu_input(bool honour_moves, bool honour_cancel);

// Draws one frame's content between clear_screen and flip_screen.
using MenuDrawStep = void (*)(int32_t cursor);

// The cursor menu loop: returns the confirmed item index, or -1 for a
// cancel or a closed window (quit_requested is set only for the latter).
int32_t run_cursor_menu(int32_t item_count, int32_t* cursor, bool honour_cancel,
                        bool pause_after_confirm, MenuDrawStep draw);

// Waits for Confirm or Cancel (with their sounds); NoInput when the window
// was closed, with quit_requested set.
MenuInput wait_confirm_or_cancel();
