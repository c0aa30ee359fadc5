// The pieces, the tray and the rules of one game: turning a piece, dropping
// it, and the end test of a settled field. No drawing and no waiting: the
// puzzle screen (screens/puzzle_screen.h), the solver, the generator and
// the pack reader all play by these.
#pragma once

#include <cstdint>

#include "rules/field.h"

// A 2 x 2 block: cells top-left, top-right, bottom-left, bottom-right.
// stock > 0: drops left; 0: used up; negative: unlimited.
struct Piece {
    int8_t cells[4];
    int32_t stock;
};

constexpr int tray_slots = 8;

struct PieceSet {
    Piece pieces[tray_slots];
    int8_t count;  // 1..8 in use
};

enum PlayOutcome : uint8_t { Won = 0, Lost = 1, Abandoned = 0xFF };

struct PlayResult {
    int32_t moves;
    int32_t best_chain;
    uint8_t outcome;  // a PlayOutcome
};

// The columns a piece's left half can be dropped at: 0 to 8.
constexpr int last_drop_column = field_columns - 2;

// The pieces that take part: the first `count`, and never more than the
// tray holds.
int pieces_in_use(const PieceSet& pieces);
// Bit 0: some piece in use has stock > 0; bit 1: some piece has stock < 0.
uint8_t stock_status(const PieceSet& pieces);
bool is_won(PlayResult result);

void rotate_clockwise(Piece& piece);
void rotate_counterclockwise(Piece& piece);
// Writes the piece into rows 0 and 1 at drop_column (0..8) and uses up one
// stock when the stock is positive. Does not count the move.
void drop_piece(Field& field, Piece& piece, int drop_column);
// The end test of a settled field: 0 the game goes on, 1 won, 2 lost.
int end_test(const Field& field, const PieceSet& pieces);

// A whole drop as the puzzle screen plays it on a settled field, without its
// frames: drop_piece, then settle_field (settle_step until Settled), which
// has only the piece's two columns to close up. Returns the chain; adds
// the dango removed of each colour to removed[colour] when given.
int play_drop(Field& field, Piece& piece, int drop_column, int removed[5] = nullptr);
