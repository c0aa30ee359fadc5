// The field's settling rules: one gravity pass per step, or, once nothing
// falls, one elimination pass that empties every group of four or more.
#include "puzzle/field.h"

namespace {

// Cells the group-size walk has entered. One counter for the whole walk, shared
// by every level of it, so the walk is not re-entrant.
int32_t walk_count = 0;

// The direction a walk step may not take in the cell it enters: the way back.
enum WalkDirection : int8_t { NoDirection, WalkUp, WalkDown, WalkLeft, WalkRight };

constexpr int group_limit = 4;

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

    // Gravity: bottom row first, each row right to left, row 1 last. The cell
    // a dango leaves is visited after the cell it enters, so nothing moves
    // more than one row per step.
    bool fell = false;
    for (int n = field_cells - 1; n >= field_columns; --n) {
        if (cells[n] == Empty && cells[n - field_columns] > 0) {
            cells[n] = cells[n - field_columns];
            cells[n - field_columns] = Empty;
            fell = true;
        }
    }
    if (fell) return Fell;

    // Elimination: only once the whole field is at rest.
    bool removed = false;
    for (int n = 0; n < field_cells; ++n) {
        if (cells[n] != Empty && count_connected(field, n)) {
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
