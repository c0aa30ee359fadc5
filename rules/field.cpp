// The field's settling rules: one gravity pass per step, or, once nothing
// falls, one elimination pass that empties every group of four or more.
#include "rules/field.h"

#include <array>
#include <cstring>

namespace {

// Cells the group-size walk has entered. One counter for the whole walk, shared
// by every level of it, so the walk is not re-entrant.
int32_t walk_count = 0;

// The direction a walk step may not take in the cell it enters: the way back.
enum WalkDirection : int8_t { NoDirection, WalkUp, WalkDown, WalkLeft, WalkRight };

constexpr int group_limit = 4;

// The strong-cell scan runs over the field padded to whole 16-byte blocks,
// with empty cells around it.
constexpr int scan_pad = 16;
constexpr int scan_cells = 144;

// 1 for the cells that have a right-hand neighbour, 0 for column 9 and the padding.
constexpr std::array<uint8_t, scan_cells> not_last_column = [] {
    std::array<uint8_t, scan_cells> t{};
    for (int n = 0; n < field_cells; ++n) t[n] = n % field_columns != field_columns - 1;
    return t;
}();

// Enters the cell at index. Each neighbour of the same value is tried in the
// order up, down, left, right, never straight back; the walk turns back as
// soon as the count has reached four after the up, down or left attempt.
void walk_group(const int8_t* cells, int index, WalkDirection forbidden) {
    ++walk_count;
    const int8_t value = cells[index];
    if (index >= field_columns && forbidden != WalkUp && cells[index - field_columns] == value) {
        walk_group(cells, index - field_columns, WalkDown);
    }
    if (walk_count >= group_limit) return;
    if (index < field_cells - field_columns && forbidden != WalkDown &&
        cells[index + field_columns] == value) {
        walk_group(cells, index + field_columns, WalkUp);
    }
    if (walk_count >= group_limit) return;
    if (index % field_columns != 0 && forbidden != WalkLeft && cells[index - 1] == value) {
        walk_group(cells, index - 1, WalkRight);
    }
    if (walk_count >= group_limit) return;
    if (index % field_columns != field_columns - 1 && forbidden != WalkRight &&
        cells[index + 1] == value) {
        walk_group(cells, index + 1, WalkLeft);
    }
}

// Eight cells side by side in one word, one byte each. A high bit per
// byte marks the bytes that are not zero.
constexpr uint64_t low_bits = 0x7F7F7F7F7F7F7F7FULL;
constexpr uint64_t high_bits = 0x8080808080808080ULL;

uint64_t nonzero_bytes(uint64_t x) { return (((x & low_bits) + low_bits) | x) & high_bits; }

// Eight cells of one row (`to`) under the eight above them (`from`): each
// dango above an empty cell moves down. Returns the high bits of the moves.
uint64_t fall_slice(uint64_t& to, uint64_t& from) {
    const uint64_t empty_below = ~nonzero_bytes(to) & high_bits;
    const uint64_t dango_above = nonzero_bytes(from) & ~from;  // not empty, not negative
    const uint64_t moves = empty_below & dango_above;
    const uint64_t whole = (moves >> 7) * 0xFF;  // the moving bytes, all bits
    to |= from & whole;
    from &= ~whole;
    return moves;
}

void clear_group(int8_t* cells, int index, int8_t color) {
    cells[index] = Empty;
    if (index >= field_columns && cells[index - field_columns] == color) {
        clear_group(cells, index - field_columns, color);
    }
    if (index < field_cells - field_columns && cells[index + field_columns] == color) {
        clear_group(cells, index + field_columns, color);
    }
    if (index % field_columns != 0 && cells[index - 1] == color) {
        clear_group(cells, index - 1, color);
    }
    if (index % field_columns != field_columns - 1 && cells[index + 1] == color) {
        clear_group(cells, index + 1, color);
    }
}

}  // namespace

SettleResult settle_step(Field& field) {
    int8_t* cells = field.cells;

    // Gravity: the bottom row first, row 1 last. The cell a dango leaves is
    // visited after the cell it enters, so nothing moves more than one row
    // per step while a floating stack moves down together. Within one row
    // the columns do not touch each other, so a row is done at once, as two
    // overlapping 8-cell slices (columns 0-7 and 2-9) read before either is
    // written back; the overlap computes the same cells twice alike.
    uint64_t fell = 0;
    for (int row = field_rows - 1; row >= 1; --row) {
        int8_t* below = cells + field_columns * row;
        int8_t* above = below - field_columns;
        uint64_t to_left, to_right, from_left, from_right;
        std::memcpy(&to_left, below, 8);
        std::memcpy(&to_right, below + 2, 8);
        std::memcpy(&from_left, above, 8);
        std::memcpy(&from_right, above + 2, 8);
        fell |= fall_slice(to_left, from_left) | fall_slice(to_right, from_right);
        std::memcpy(below, &to_left, 8);
        std::memcpy(below + 2, &to_right, 8);
        std::memcpy(above, &from_left, 8);
        std::memcpy(above + 2, &from_right, 8);
    }
    if (fell) return Fell;

    // Elimination: only once the whole field is at rest.
    //
    // Before any walk, the dango that can start one are marked. A group of
    // one, two or three cells is a path in which no cell has three
    // neighbours of its colour and no two cells with two such neighbours
    // touch; every group of four or more has such a "strong" cell (it
    // branches, or is a longer path, or holds a loop). Walking from strong
    // cells alone therefore empties exactly the groups that walking from
    // every cell would, and a field without them is settled without a
    // single walk. The marks are made a whole padded field at a time,
    // without branches; emptying cells never adds to a group, so they stay
    // good for the whole pass.
    uint8_t grid[scan_pad + scan_cells + scan_pad] = {};
    std::memcpy(grid + scan_pad, cells, field_cells);
    uint8_t right[scan_pad + scan_cells + scan_pad] = {};  // same colour as the cell to the right
    uint8_t below[scan_pad + scan_cells + scan_pad] = {};  // same colour as the cell below
    for (int k = scan_pad; k < scan_pad + scan_cells; ++k) {
        const uint8_t filled = grid[k] != Empty;
        right[k] = filled & (grid[k] == grid[k + 1]) & not_last_column[k - scan_pad];
        below[k] = filled & (grid[k] == grid[k + field_columns]);
    }
    uint8_t two[scan_pad + scan_cells + scan_pad] = {};  // two or more neighbours of its colour
    uint8_t three[scan_pad + scan_cells + scan_pad] = {};
    for (int k = scan_pad; k < scan_pad + scan_cells; ++k) {
        const uint8_t degree =
            static_cast<uint8_t>(right[k] + right[k - 1] + below[k] + below[k - field_columns]);
        two[k] = degree >= 2;
        three[k] = degree >= 3;
    }
    uint8_t strong[scan_cells];
    uint8_t any_strong = 0;
    for (int k = scan_pad; k < scan_pad + scan_cells; ++k) {
        const uint8_t touches_two = (right[k] & two[k + 1]) | (right[k - 1] & two[k - 1]) |
                                    (below[k] & two[k + field_columns]) |
                                    (below[k - field_columns] & two[k - field_columns]);
        strong[k - scan_pad] = three[k] | (two[k] & touches_two);
        any_strong |= strong[k - scan_pad];
    }
    if (!any_strong) return Settled;

    bool removed = false;
    for (int n = 0; n < field_cells; ++n) {
        if (strong[n] && cells[n] != Empty && count_connected(field, n)) {
            clear_connected(field, n, cells[n]);
            removed = true;
        }
    }
    return removed ? Removed : Settled;
}

bool count_connected(const Field& field, int index) {
    if (index < 0 || index >= field_cells) return false;
    walk_count = 0;
    walk_group(field.cells, index, NoDirection);
    return walk_count >= group_limit;
}

void clear_connected(Field& field, int index, int color) {
    if (index < 0 || index >= field_cells) return;
    if (color == Empty || color < INT8_MIN || color > INT8_MAX) {
        // Nothing but the cell itself: emptied cells must never count as the
        // colour being cleared, or the clearing would run round for ever.
        field.cells[index] = Empty;
        return;
    }
    clear_group(field.cells, index, static_cast<int8_t>(color));
}

int count_dango(const Field& field) {
    int n = 0;
    for (int8_t cell : field.cells) n += cell > 0;
    return n;
}

int first_filled_index(const Field& field) {
    for (int n = 0; n < field_cells; ++n) {
        if (field.cells[n] > 0) return n;
    }
    return field_cells;
}

int count_color(const Field& field, int32_t color) {
    int n = 0;
    for (int8_t cell : field.cells) n += cell == color;
    return n;
}
