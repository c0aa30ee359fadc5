// The rules of one game: turning and dropping pieces, and the end test.
#include "rules/puzzle.h"

namespace {

bool is_dango(int value) { return value >= Red && value <= Magenta; }

}  // namespace

int pieces_in_use(const PieceSet& pieces) {
    if (pieces.count < 0) return 0;
    return pieces.count > tray_slots ? tray_slots : pieces.count;
}

uint8_t stock_status(const PieceSet& pieces) {
    const int in_use = pieces_in_use(pieces);
    uint8_t status = 0;
    for (int i = 0; i < in_use; ++i) {
        if (pieces.pieces[i].stock > 0) {
            status |= 1;
            break;
        }
    }
    for (int i = 0; i < in_use; ++i) {
        if (pieces.pieces[i].stock < 0) {
            status |= 2;
            break;
        }
    }
    return status;
}

bool is_won(PlayResult result) { return result.outcome == Won; }

namespace {

// A turn of the block: new cell i is old cell from[i] (top-left, top-right,
// bottom-left, bottom-right).
void turn(Piece& piece, const int (&from)[4]) {
    const Piece old = piece;
    for (int i = 0; i < 4; ++i) piece.cells[i] = old.cells[from[i]];
}

}  // namespace

// Clockwise, the new top-left, top-right, bottom-left and bottom-right are
// the old bottom-left, top-left, bottom-right and top-right.
void rotate_clockwise(Piece& piece) { turn(piece, {2, 0, 3, 1}); }

// Counter-clockwise: the old top-right, bottom-right, top-left and bottom-left.
void rotate_counterclockwise(Piece& piece) { turn(piece, {1, 3, 0, 2}); }

void drop_piece(Field& field, Piece& piece, int drop_column) {
    if (drop_column < 0 || drop_column > last_drop_column) return;
    static constexpr int offsets[4] = {0, 1, field_columns, field_columns + 1};
    for (int i = 0; i < 4; ++i) {
        const int8_t value = piece.cells[i];
        field.cells[drop_column + offsets[i]] = is_dango(value) ? value : static_cast<int8_t>(Empty);
    }
    if (piece.stock > 0) --piece.stock;
}

int end_test(const Field& field, const PieceSet& pieces) {
    // count_dango is 0 exactly when the field holds no dango, and
    // first_filled_index is below 20 exactly when rows 0 and 1 hold one;
    // a dango there rules out the win, so rows 0 and 1 are looked at first.
    const uint8_t status = stock_status(pieces);
    if (has_dango(field, 0, drop_zone_cells)) return 2;
    const bool dango = has_dango(field, drop_zone_cells, field_cells);
    if (!dango && (status & 1) == 0) return 1;
    if (dango && status == 0) return 2;
    return 0;
}

int play_drop(Field& field, Piece& piece, int drop_column, int removed[5]) {
    drop_piece(field, piece, drop_column);
    return settle_after_drop(field, drop_column, removed);
}
