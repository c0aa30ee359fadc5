// The puzzle screen: one game on a field with a tray of pieces.
#pragma once

#include <cstdint>

#include "rules/field.h"

// A 2 x 2 block: cells top-left, top-right, bottom-left, bottom-right.
// stock > 0: drops left; 0: used up; negative: unlimited.
struct Piece {
    int8_t cells[4];
    int32_t stock;
};

struct PieceSet {
    Piece pieces[8];
    int8_t count;  // 1..8 in use
};

enum PlayOutcome : uint8_t { Won = 0, Lost = 1, Abandoned = 0xFF };

struct PlayResult {
    int32_t moves;
    int32_t best_chain;
    uint8_t outcome;  // a PlayOutcome
};

enum InputState : int8_t { Choosing = 0, Positioning = 1, Dropped = 2 };

// Plays one game; changes the field and the pieces in place.
PlayResult run_puzzle(Field& field, PieceSet& pieces);
// Bit 0: some piece in use has stock > 0; bit 1: some piece has stock < 0.
uint8_t stock_status(const PieceSet& pieces);
bool is_won(PlayResult result);

// The game's rules as plain functions, shared by the screen and by tools
// that search for solutions.
void rotate_clockwise(Piece& piece);
void rotate_counterclockwise(Piece& piece);
// Writes the piece into rows 0 and 1 at drop_column (0..8) and uses up one
// stock when the stock is positive. Does not count the move.
void drop_piece(Field& field, Piece& piece, int drop_column);
// The end test of a settled field: 0 the game goes on, 1 won, 2 lost.
int end_test(const Field& field, const PieceSet& pieces);

// What the puzzle screen shows besides the field and the tray.
struct PuzzleView {
    int8_t state;  // an InputState
    int8_t tray_index;
    int8_t drop_column;
    int32_t moves;
    int32_t chain;
    int32_t best_chain;
};
// Draws one frame of the puzzle screen into the current draw target, from
// clear_screen up to (not including) flip_screen. `end` is what end_test
// reported for a settled field, or 0: 1 adds the won message, 2 the lost one.
void draw_puzzle_frame(const Field& field, const PieceSet& pieces, const PuzzleView& view, int end);
