// The field's settling rules: one gravity pass per step, or, once nothing
// falls, one elimination pass that empties every group of four or more.
#include "rules/field.h"

#include <array>
#include <cstring>

namespace {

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

// The cells the group walk has entered: a cell is entered in this walk when
// its mark equals the walk's number, which spares clearing the marks.
uint32_t walk_marks[field_cells];
uint32_t walk_number = 0;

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

// One gravity pass: the bottom row first, row 1 last. The cell a dango
// leaves is visited after the cell it enters, so nothing moves more than one
// row per step while a floating stack moves down together. Within one row
// the columns do not touch each other, so a row is done at once, as two
// overlapping 8-cell slices (columns 0-7 and 2-9) read before either is
// written back; the overlap computes the same cells twice alike. True when
// anything fell.
bool gravity_pass(int8_t* cells) {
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
    return fell != 0;
}

// Every gravity pass until nothing falls, at once: each column closes up
// from the bottom, the dango keeping their order. A negative cell is no
// dango and never falls, so nothing passes it.
void close_up_columns(int8_t* cells) {
    for (int c = 0; c < field_columns; ++c) {
        int to = field_cells - field_columns + c;
        for (int at = to; at >= 0; at -= field_columns) {
            const int8_t v = cells[at];
            if (v == Empty) continue;
            if (v < 0) {
                to = at - field_columns;
                continue;
            }
            if (to != at) {
                cells[to] = v;
                cells[at] = Empty;
            }
            to -= field_columns;
        }
    }
}

// Marks the dango that can start a group of four or more. A group of one,
// two or three cells is a path in which no cell has three neighbours of its
// colour and no two cells with two such neighbours touch; every group of
// four or more has such a "strong" cell (it branches, or is a longer path,
// or holds a loop). Walking from strong cells alone therefore finds exactly
// the groups that walking from every cell would, and a field without them
// holds no such group without a single walk. The marks are made a whole
// padded field at a time, without branches; emptying cells never adds to a
// group, so they stay good while groups are emptied. True when any cell is
// strong.
bool mark_strong_cells(const int8_t* cells, uint8_t strong[field_cells]) {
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
    uint8_t marks[scan_cells];
    uint8_t any_strong = 0;
    for (int k = scan_pad; k < scan_pad + scan_cells; ++k) {
        const uint8_t touches_two = (right[k] & two[k + 1]) | (right[k - 1] & two[k - 1]) |
                                    (below[k] & two[k + field_columns]) |
                                    (below[k - field_columns] & two[k - field_columns]);
        marks[k - scan_pad] = three[k] | (two[k] & touches_two);
        any_strong |= marks[k - scan_pad];
    }
    std::memcpy(strong, marks, field_cells);
    return any_strong != 0;
}

// Empties the group of the cell at index; returns its size.
int empty_group(Field& field, int index) {
    int group[field_cells];
    const int size = find_group(field, index, field_cells, group);
    for (int g = 0; g < size; ++g) field.cells[group[g]] = Empty;
    return size;
}

// The elimination pass: every group of four or more is emptied. Adds the
// dango removed of each colour to removed[colour] when it is given. True
// when anything was removed.
bool eliminate(Field& field, int removed[5]) {
    uint8_t strong[field_cells];
    if (!mark_strong_cells(field.cells, strong)) return false;
    bool any = false;
    for (int n = 0; n < field_cells; ++n) {
        const int8_t colour = field.cells[n];
        if (strong[n] && colour != Empty && count_connected(field, n)) {
            const int size = empty_group(field, n);
            if (removed != nullptr && colour >= Red && colour <= Magenta) removed[colour] += size;
            any = true;
        }
    }
    return any;
}

}  // namespace

int find_group(const Field& field, int index, int limit, int* cells) {
    if (index < 0 || index >= field_cells || limit <= 0) return 0;
    if (++walk_number == 0) {
        std::memset(walk_marks, 0, sizeof walk_marks);
        walk_number = 1;
    }
    const int8_t colour = field.cells[index];
    int stack[field_cells];
    int top = 0, found = 0;
    stack[top++] = index;
    walk_marks[index] = walk_number;
    auto enter = [&](int n) {
        if (walk_marks[n] != walk_number && field.cells[n] == colour) {
            walk_marks[n] = walk_number;
            stack[top++] = n;
        }
    };
    while (top > 0) {
        const int i = stack[--top];
        if (cells != nullptr) cells[found] = i;
        if (++found >= limit) break;
        if (i >= field_columns) enter(i - field_columns);
        if (i < field_cells - field_columns) enter(i + field_columns);
        if (i % field_columns != 0) enter(i - 1);
        if (i % field_columns != field_columns - 1) enter(i + 1);
    }
    return found;
}

bool any_removable_group(const Field& field) {
    uint8_t strong[field_cells];
    if (!mark_strong_cells(field.cells, strong)) return false;
    for (int n = 0; n < field_cells; ++n) {
        if (strong[n] && field.cells[n] != Empty && count_connected(field, n)) return true;
    }
    return false;
}

SettleResult settle_step(Field& field) {
    if (gravity_pass(field.cells)) return Fell;
    // Elimination: only once the whole field is at rest.
    return eliminate(field, nullptr) ? Removed : Settled;
}

int settle_field(Field& field, int removed[5]) {
    int chain = 0;
    for (;;) {
        close_up_columns(field.cells);
        if (!eliminate(field, removed)) return chain;
        ++chain;
    }
}

bool count_connected(const Field& field, int index) {
    return find_group(field, index, group_to_remove) >= group_to_remove;
}

void clear_connected(Field& field, int index, int color) {
    if (index < 0 || index >= field_cells) return;
    // The cell itself, then every group of the colour next to it: the whole
    // group when the cell held the colour. Emptied cells never count as the
    // colour being cleared, so an empty colour clears the cell alone.
    field.cells[index] = Empty;
    if (color == Empty || color < INT8_MIN || color > INT8_MAX) return;
    const int8_t colour = static_cast<int8_t>(color);
    const int next[4] = {index >= field_columns ? index - field_columns : -1,
                         index < field_cells - field_columns ? index + field_columns : -1,
                         index % field_columns != 0 ? index - 1 : -1,
                         index % field_columns != field_columns - 1 ? index + 1 : -1};
    for (int n : next) {
        if (n >= 0 && field.cells[n] == colour) empty_group(field, n);
    }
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
