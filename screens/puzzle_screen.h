// The puzzle screen: one game on a field with a tray of pieces, played by
// the rules of rules/puzzle.h and shown a settling step at a time.
#pragma once

#include <cstdint>

#include "rules/puzzle.h"

enum InputState : int8_t { Choosing = 0, Positioning = 1, Dropped = 2 };

// Plays one game; changes the field and the pieces in place.
PlayResult run_puzzle(Field& field, PieceSet& pieces);
// The same game with a chain goal (a pack level's; 0 for none, which plays
// exactly as run_puzzle): the goal and whether the best chain has reached
// it stand under the counters, and a field emptied with every piece before
// the best chain reached the goal is lost, with the reason under the lost
// message.
PlayResult run_puzzle(Field& field, PieceSet& pieces, int32_t chain_goal);

// What the puzzle screen shows besides the field and the tray.
struct PuzzleView {
    int8_t state;  // an InputState
    int8_t tray_index;
    int8_t drop_column;
    int32_t moves;
    int32_t chain;
    int32_t best_chain;
};
// What ended a game with a chain goal whose field was emptied with every
// piece before the goal was reached: drawn as a loss, with its reason.
constexpr int end_goal_missed = 3;

// Draws one frame of the puzzle screen into the current draw target, from
// clear_screen up to (not including) flip_screen. `end` is what end_test
// reported for a settled field, or 0: 1 adds the won message, 2 the lost one,
// end_goal_missed the lost one and its reason. A chain_goal above 0 adds the
// goal under the counters.
void draw_puzzle_frame(const Field& field, const PieceSet& pieces, const PuzzleView& view, int end,
                       int32_t chain_goal = 0);
