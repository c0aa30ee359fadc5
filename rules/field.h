// The playing field and its settling rules: gravity, group detection and
// elimination, one visible step at a time.
#pragma once

#include <cstdint>

constexpr int field_columns = 10;
constexpr int field_rows = 13;
constexpr int field_cells = field_columns * field_rows;  // 130
constexpr int drop_zone_cells = 20;                      // rows 0 and 1

enum DangoColor : int8_t { Empty = 0, Red = 1, Green = 2, Blue = 3, Magenta = 4 };

// Cell of row r, column c at index 10 * r + c; row 0 is the top.
struct Field {
    int8_t cells[field_cells];
};

enum SettleResult : uint8_t { Settled = 0, Fell = 1, Removed = 2 };

// Four of a kind: a group of this many cells or more is removed.
constexpr int group_to_remove = 4;

// The one walk over a group: the cells of one colour joined to the cell at
// index (not Empty) through neighbours up, down, left and right, never
// across a row's end. Stops once `limit` cells are found; returns how many
// were found, and writes their indices to `cells` when it is given (room
// for `limit` of them).
int find_group(const Field& field, int index, int limit, int* cells = nullptr);
// True when the field holds a group of four or more.
bool any_removable_group(const Field& field);

// One gravity pass, or when nothing fell one elimination pass.
SettleResult settle_step(Field& field);
// True when the group of the (non-empty) cell at index has four or more cells.
bool count_connected(const Field& field, int index);
// Empties the group of `color` that holds the cell at index.
void clear_connected(Field& field, int index, int color);
int count_dango(const Field& field);
// True when a cell from index `from` up to (not including) `to` holds a
// dango: for the whole field, count_dango > 0; for 0 to 20,
// first_filled_index < 20.
bool has_dango(const Field& field, int from = 0, int to = field_cells);
// Index of the first non-empty cell, 130 for an empty field.
int first_filled_index(const Field& field);
int count_color(const Field& field, int32_t color);

// Settles the field completely: the field and the chain (the number of
// Removed steps) are exactly those of calling settle_step until Settled,
// which it is made of: every Fell step at once (each column closes up, no
// dango passing another), then the same elimination pass as settle_step's.
// The field holds only Empty and the four colours. Adds the dango removed
// of each colour to removed[colour] when removed is given.
int settle_field(Field& field, int removed[5] = nullptr);
// settle_field for a settled field (nothing above an empty cell, no group of
// four or more) into which a piece was just written at drop_column, as the
// puzzle screen drops one: only the piece's two columns can need closing
// up, and only a group through one of the piece's cells can form.
int settle_after_drop(Field& field, int drop_column, int removed[5] = nullptr);
