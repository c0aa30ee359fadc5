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
// dango and never falls, so nothing passes it. Only the columns of the
// mask (bit c for column c) are looked at: closing up a column that is
// closed already changes nothing. Writes the cells that received a dango
// to moved (room for field_cells) and returns their number.
int close_up_columns(int8_t* cells, unsigned columns, int* moved) {
    int count = 0;
    for (int c = 0; c < field_columns; ++c) {
        if ((columns >> c & 1) == 0) continue;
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
                moved[count++] = to;
            }
            to -= field_columns;
        }
    }
    return count;
}

// Marks the dango that can start a group of four or more. A group of one,
// two or three cells is a path in which no cell has three neighbours of its
// colour and no two cells with two such neighbours touch; every group of
// four or more has such a "strong" cell (it branches, or is a longer path,
// or holds a loop). Walking from strong cells alone therefore finds exactly
// the groups that walking from every cell would, and a field without them
// holds no such group without a single walk. The marks are made a whole
// padded field at a time, without branches; emptying
// cells never adds to a group, so they stay good while groups are emptied.
// strong[n] is 1 or 0 for the 130 cells and 0 up to scan_cells. True when
// any cell is strong.
bool mark_strong_cells(const int8_t* cells, uint8_t strong[scan_cells]) {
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
    uint8_t any_strong = 0;
    for (int k = scan_pad; k < scan_pad + scan_cells; ++k) {
        const uint8_t touches_two = (right[k] & two[k + 1]) | (right[k - 1] & two[k - 1]) |
                                    (below[k] & two[k + field_columns]) |
                                    (below[k - field_columns] & two[k - field_columns]);
        strong[k - scan_pad] = three[k] | (two[k] & touches_two);
        any_strong |= strong[k - scan_pad];
    }
    return any_strong != 0;
}

// Empties the group of the cell at index; returns its size, and adds the
// columns it touched to *columns when given.
int empty_group(Field& field, int index, unsigned* columns = nullptr) {
    int group[field_cells];
    const int size = find_group(field, index, field_cells, group);
    unsigned touched = 0;
    for (int g = 0; g < size; ++g) {
        field.cells[group[g]] = Empty;
        touched |= 1u << (group[g] % field_columns);
    }
    if (columns != nullptr) *columns |= touched;
    return size;
}

// The elimination pass: every group of four or more is emptied. Adds the
// dango removed of each colour to removed[colour] when it is given, and the
// columns that lost dango to *columns. True when anything was removed.
bool eliminate(Field& field, int removed[5], unsigned* columns) {
    uint8_t strong[scan_cells];
    if (!mark_strong_cells(field.cells, strong)) return false;
    bool any = false;
    for (int at = 0; at < field_cells; at += 8) {
        uint64_t word;
        std::memcpy(&word, strong + at, 8);
        if (word == 0) continue;  // no strong cell among these eight
        for (int n = at; n < at + 8 && n < field_cells; ++n) {
            const int8_t colour = field.cells[n];
            if (strong[n] && colour != Empty && count_connected(field, n)) {
                const int size = empty_group(field, n, columns);
                if (removed != nullptr && colour >= Red && colour <= Magenta) removed[colour] += size;
                any = true;
            }
        }
    }
    return any;
}

// The elimination pass for a field in which every group of four or more
// holds one of the given cells: the groups through those cells are the
// ones the whole pass would empty, and emptying them in any order gives
// the same field. As eliminate otherwise.
bool eliminate_through(Field& field, const int* cells, int count, int removed[5], unsigned* columns) {
    bool any = false;
    int group[field_cells];
    // The cells of the groups of fewer than four walked so far: a cell
    // among them needs no walk of its own.
    int small[3 * 8];
    int small_count = 0;
    for (int k = 0; k < count; ++k) {
        const int n = cells[k];
        const int8_t colour = field.cells[n];
        if (colour == Empty) continue;
        bool walked = false;
        for (int j = 0; j < small_count && !walked; ++j) walked = small[j] == n;
        if (walked) continue;
        const int size = find_group(field, n, field_cells, group);
        if (size < group_to_remove) {
            for (int g = 0; g < size && small_count < 3 * 8; ++g) small[small_count++] = group[g];
            continue;
        }
        for (int g = 0; g < size; ++g) {
            field.cells[group[g]] = Empty;
            *columns |= 1u << (group[g] % field_columns);
        }
        if (removed != nullptr && colour >= Red && colour <= Magenta) removed[colour] += size;
        any = true;
    }
    return any;
}

// Settles a field whose columns are closed up and in which every group of
// four or more holds one of the `count` cells of fresh (room for
// field_cells); returns the chain. After a pass no group of four is left
// and emptying joins none, so after the falls a group of four holds a cell
// that fell: those are the fresh cells of the next pass.
int settle_through(Field& field, int* fresh, int count, int removed[5]) {
    int chain = 0;
    for (;;) {
        unsigned columns = 0;
        if (!eliminate_through(field, fresh, count, removed, &columns)) return chain;
        ++chain;
        count = close_up_columns(field.cells, columns, fresh);
    }
}

}  // namespace

int find_group(const Field& field, int index, int limit, int* cells) {
    if (index < 0 || index >= field_cells || limit <= 0) return 0;
    if (++walk_number == 0) {
        std::memset(walk_marks, 0, sizeof walk_marks);
        walk_number = 1;
    }
    const uint32_t mark = walk_number;
    uint32_t* const marks = walk_marks;
    const int8_t* const f = field.cells;
    const int8_t colour = f[index];
    int stack[field_cells];
    int top = 0, found = 0;
    stack[top++] = index;
    marks[index] = mark;
    auto enter = [&](int n) {
        if (f[n] == colour && marks[n] != mark) {
            marks[n] = mark;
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
    uint8_t strong[scan_cells];
    if (!mark_strong_cells(field.cells, strong)) return false;
    for (int n = 0; n < field_cells; ++n) {
        if (strong[n] && field.cells[n] != Empty && count_connected(field, n)) return true;
    }
    return false;
}

SettleResult settle_step(Field& field) {
    if (gravity_pass(field.cells)) return Fell;
    // Elimination: only once the whole field is at rest.
    return eliminate(field, nullptr, nullptr) ? Removed : Settled;
}

int settle_field(Field& field, int removed[5]) {
    int fresh[field_cells];
    close_up_columns(field.cells, (1u << field_columns) - 1, fresh);
    // The first pass looks at the whole field; after it, only what fell.
    unsigned columns = 0;
    if (!eliminate(field, removed, &columns)) return 0;
    const int count = close_up_columns(field.cells, columns, fresh);
    return 1 + settle_through(field, fresh, count, removed);
}

int settle_after_drop(Field& field, int drop_column, int removed[5]) {
    if (drop_column < 0 || drop_column > field_columns - 2) return settle_field(field, removed);
    // Only the piece's two columns can fall. The field held no group of four
    // before the piece came, so a group of four now holds one of the
    // piece's cells, at the top of their two columns; when none of them is
    // in one, the elimination pass would remove nothing.
    int fresh[field_cells];
    int count = 0;
    for (int c = drop_column; c < drop_column + 2; ++c) {
        const int8_t top = field.cells[c], bottom = field.cells[c + field_columns];
        int r = 2;
        while (r < field_rows && field.cells[field_columns * r + c] == Empty) ++r;
        if (top > 0 && bottom > 0) {
            // Two dango on a closed column land together on its stack (or
            // stay in rows 0 and 1 over a column full to row 2).
            field.cells[c] = Empty;
            field.cells[c + field_columns] = Empty;
            field.cells[field_columns * (r - 1) + c] = bottom;
            field.cells[field_columns * (r - 2) + c] = top;
            fresh[count++] = field_columns * (r - 1) + c;
            fresh[count++] = field_columns * (r - 2) + c;
        } else {
            // A piece with an empty cell: the column closes up as any does,
            // and the piece's dango are the top two of it.
            int moved[field_rows];
            close_up_columns(field.cells, 1u << c, moved);
            int n = c;
            while (n < field_cells && field.cells[n] == Empty) n += field_columns;
            for (int k = 0; k < 2 && n < field_cells; ++k, n += field_columns) fresh[count++] = n;
        }
    }
    return settle_through(field, fresh, count, removed);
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

bool has_dango(const Field& field, int from, int to) {
    // Eight cells a word: a dango is a byte that is neither zero nor negative.
    uint64_t dango = 0;
    int at = from;
    for (; at + 8 <= to; at += 8) {
        uint64_t w;
        std::memcpy(&w, field.cells + at, 8);
        dango |= nonzero_bytes(w) & ~w & high_bits;
    }
    for (; at < to; ++at) dango |= field.cells[at] > 0;
    return dango != 0;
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
