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

// One gravity pass, or when nothing fell one elimination pass.
SettleResult settle_step(Field& field);
// True when the group of the (non-empty) cell at index has four or more cells.
bool count_connected(const Field& field, int index);
// Empties the group of `color` that holds the cell at index.
void clear_connected(Field& field, int index, int color);
int count_dango(const Field& field);
// Index of the first non-empty cell, 130 for an empty field.
int first_filled_index(const Field& field);
int count_color(const Field& field, int32_t color);
