// Practice mode: a random settled field and eight random pieces of unlimited
// stock; won games go into the practice logs of their difficulty.
#pragma once

#include <cstdint>

#include "rules/puzzle.h"

// The dango a practice field starts with at least: 20, 40 or 60.
constexpr int32_t practice_target(int32_t difficulty) { return 20 * (difficulty + 1); }

// The difficulty menu: the chosen Difficulty 0..2, or -1 for cancel or a
// closed window (quit_requested is then set).
int32_t run_practice_menu();
// Fills the field with rows of random dango, letting each row settle, until
// it holds at least target dango (and at most target + 9). Draws from rand().
void fill_random_field(Field& field, int32_t target);
// Four random colours 1..4 (top-left, top-right, bottom-left, bottom-right,
// one rand() each) and the given stock.
Piece& make_random_piece(Piece& piece, int32_t stock);
