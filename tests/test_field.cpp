// The field's settling rules: gravity, group detection and elimination.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "rules/field.h"

namespace {

// A field drawn as text: the last row given is row 12, the ones before it
// stack upwards. '.' is empty, R G B M the four colours.
Field make_field(const std::vector<std::string>& rows) {
    Field f{};
    const int first_row = field_rows - static_cast<int>(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        for (int c = 0; c < field_columns; ++c) {
            const char ch = c < static_cast<int>(rows[i].size()) ? rows[i][c] : '.';
            int8_t v = Empty;
            if (ch == 'R') v = Red;
            if (ch == 'G') v = Green;
            if (ch == 'B') v = Blue;
            if (ch == 'M') v = Magenta;
            f.cells[field_columns * (first_row + static_cast<int>(i)) + c] = v;
        }
    }
    return f;
}

std::string show(const Field& f) {
    std::string s;
    for (int r = 0; r < field_rows; ++r) {
        for (int c = 0; c < field_columns; ++c) s += ".RGBM"[f.cells[10 * r + c]];
        s += '\n';
    }
    return s;
}

// Groups found independently of the game's walk: a plain flood fill.
std::vector<int> group_of(const Field& f, int start) {
    std::vector<int> group{start};
    std::vector<bool> seen(field_cells, false);
    seen[start] = true;
    for (size_t k = 0; k < group.size(); ++k) {
        const int n = group[k], r = n / 10, c = n % 10;
        const int next[4][2] = {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}};
        for (const auto& rc : next) {
            if (rc[0] < 0 || rc[0] >= field_rows || rc[1] < 0 || rc[1] >= field_columns) continue;
            const int m = 10 * rc[0] + rc[1];
            if (!seen[m] && f.cells[m] == f.cells[start]) {
                seen[m] = true;
                group.push_back(m);
            }
        }
    }
    return group;
}

// A field of random dango, floating ones included: any density, two to four
// colours.
Field random_field(std::mt19937& rng) {
    Field f{};
    const int density = static_cast<int>(rng() % 100);
    const int colours = 2 + static_cast<int>(rng() % 3);
    for (int n = 0; n < field_cells; ++n) {
        if (static_cast<int>(rng() % 100) < density) f.cells[n] = static_cast<int8_t>(1 + rng() % colours);
    }
    return f;
}

bool anything_can_fall(const Field& f) {
    for (int n = 10; n < field_cells; ++n)
        if (f.cells[n] == Empty && f.cells[n - 10] > 0) return true;
    return false;
}

bool has_removable_group(const Field& f) {
    for (int n = 0; n < field_cells; ++n)
        if (f.cells[n] != Empty && group_of(f, n).size() >= 4) return true;
    return false;
}

struct SettleCase {
    const char* name;
    std::vector<std::string> before;
    std::vector<SettleResult> steps;  // results of the first calls, in order
    std::vector<std::string> after;   // the field after those calls
};

const std::vector<SettleCase> settle_cases = {
    {"three in a line stay", {"RRR......."}, {Settled}, {"RRR......."}},
    {"three in an L stay", {"G.........", "GG........"}, {Settled}, {"G.........", "GG........"}},
    {"horizontal four", {".BRRRRB..."}, {Removed, Settled}, {".B....B..."}},
    {"vertical four", {"M", "M", "M", "M", "G"}, {Removed, Settled}, {"G"}},
    {"square", {"GG........", "GG........"}, {Removed, Settled}, {".........."}},
    {"L of four", {"B.........", "B.........", "BB........"}, {Removed, Settled}, {".........."}},
    {"T of four", {".R........", "RRR......."}, {Removed, Settled}, {".........."}},
    {"S of four", {".MM.......", "MMR......."}, {Removed, Settled}, {"..R......."}},
    {"two colours in one step",
     {"G...B....M", "GGG.BBB..R"},
     {Removed, Settled},
     {".........M", ".........R"}},
    // Removing a group never joins two others: a four of R between two
    // threes of B leaves the threes standing.
    {"removal does not merge groups", {"BBBRRRRBBB"}, {Removed, Settled}, {"BBB....BBB"}},
    {"complete group waits for a fall",
     {".........B", "..........", "RRRR......"},
     {Fell, Fell, Removed, Settled},
     {"..........", "..........", ".........B"}},
    {"row wrap is no neighbour",
     {"........RR", "RR......GB"},
     {Settled},
     {"........RR", "RR......GB"}},
    {"full column with the top-left cell",
     {"R", "R", "R", "R", "G", "B", "G", "B", "G", "B", "G", "B", "G"},
     {Removed, Settled},
     {".", ".", ".", ".", "G", "B", "G", "B", "G", "B", "G", "B", "G"}},
    {"floating column moves together",
     {"...R", "...G", "...B", "....", "...."},
     {Fell},
     {"....", "...R", "...G", "...B", "...."}},
    {"floating column lands after two steps",
     {"...R", "...G", "...B", "....", "...."},
     {Fell, Fell, Settled},
     {"....", "....", "...R", "...G", "...B"}},
    {"row 0 dango over an empty row 1 falls",
     {".....R", "......", ".....G", ".....B", ".....G", ".....B", ".....G", ".....B", ".....G",
      ".....B", ".....G", ".....B", ".....G"},
     {Fell, Settled},
     {"......", ".....R", ".....G", ".....B", ".....G", ".....B", ".....G", ".....B", ".....G",
      ".....B", ".....G", ".....B", ".....G"}},
    {"full column never moves",
     {"..R", "..G", "..B", "..M", "..R", "..G", "..B", "..M", "..R", "..G", "..B", "..M", "..R"},
     {Settled},
     {"..R", "..G", "..B", "..M", "..R", "..G", "..B", "..M", "..R", "..G", "..B", "..M", "..R"}},
    // Four R in column 0 go first; the G above them falls four rows onto
    // three more G and that new four goes in a later step.
    {"holes refill and a new group goes later",
     {"G", "R", "R", "R", "R", "G", "G", "G"},
     {Removed, Fell, Fell, Fell, Fell, Removed, Settled},
     {"."}},
    {"new group is not removed in the removal step",
     {"G", "R", "R", "R", "R", "G", "G", "G"},
     {Removed},
     {"G", ".", ".", ".", ".", "G", "G", "G"}},
};

TEST(Settle, Fixtures) {
    for (const SettleCase& tc : settle_cases) {
        SCOPED_TRACE(tc.name);
        Field f = make_field(tc.before);
        for (size_t i = 0; i < tc.steps.size(); ++i) {
            EXPECT_EQ(settle_step(f), tc.steps[i]) << "step " << i << "\n" << show(f);
        }
        EXPECT_EQ(show(f), show(make_field(tc.after)));
    }
}

TEST(Settle, EmptyField) {
    Field f{};
    EXPECT_EQ(settle_step(f), Settled);
    EXPECT_EQ(count_dango(f), 0);
    EXPECT_EQ(first_filled_index(f), 130);
    for (int color = Red; color <= Magenta; ++color) EXPECT_EQ(count_color(f, color), 0);
    EXPECT_EQ(count_color(f, Empty), 130);
}

TEST(Settle, DangoWithTwoEmptyCellsBelowNeedsTwoSteps) {
    Field f = make_field({"R", ".", "."});
    EXPECT_EQ(settle_step(f), Fell);
    EXPECT_EQ(f.cells[110], Red);
    EXPECT_EQ(settle_step(f), Fell);
    EXPECT_EQ(f.cells[120], Red);
    EXPECT_EQ(settle_step(f), Settled);
}

TEST(Counters, CountAndFind) {
    Field f = make_field({"..G.......", "R.RB....MM"});
    EXPECT_EQ(count_dango(f), 6);
    EXPECT_EQ(first_filled_index(f), 112);
    EXPECT_EQ(count_color(f, Red), 2);
    EXPECT_EQ(count_color(f, Green), 1);
    EXPECT_EQ(count_color(f, Blue), 1);
    EXPECT_EQ(count_color(f, Magenta), 2);
    EXPECT_EQ(count_color(f, 5), 0);
    f.cells[19] = Blue;
    EXPECT_EQ(first_filled_index(f), 19);
    f.cells[0] = Green;
    EXPECT_EQ(first_filled_index(f), 0);
}

TEST(CountConnected, AnswersWhetherTheGroupHasFour) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
    };
    // Every cell of every group is asked; loops and spirals included, where
    // the walk may enter a cell twice.
    const std::vector<Case> cases = {
        {"pieces of 1 to 3", {"R.GG.BBB.M", "R....B...M", "....M....."}},
        {"square", {"RR", "RR"}},
        {"3 x 3 ring", {"GGG", "G.G", "GGG"}},
        {"2 x 3 block", {"BBB", "BBB"}},
        {"spiral", {"MMMMM", "M...M", "M.M.M", "M.MMM"}},
        {"wrap pair", {"........RR", "RR........"}},
        {"zig-zag of three", {"R.", "RR"}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const Field f = make_field(tc.rows);
        for (int n = 0; n < field_cells; ++n) {
            if (f.cells[n] == Empty) continue;
            EXPECT_EQ(count_connected(f, n), group_of(f, n).size() >= 4) << "index " << n;
        }
    }
    // One colour everywhere: a single group of 130, asked from every cell.
    Field full;
    for (int8_t& cell : full.cells) cell = Blue;
    for (int n = 0; n < field_cells; ++n) EXPECT_TRUE(count_connected(full, n)) << n;
}

TEST(ClearConnected, EmptiesExactlyTheGroup) {
    Field f = make_field({"RB........", "RRRG......", "GR.R......"});
    clear_connected(f, 110, Red);
    EXPECT_EQ(show(f), show(make_field({".B........", "...G......", "G..R......"})));
    // An empty colour clears only the cell itself and never runs round.
    Field g = make_field({"RR.", "..."});
    clear_connected(g, 112, Empty);
    EXPECT_EQ(show(g), show(make_field({"RR.", "..."})));
    clear_connected(g, 110, Empty);
    EXPECT_EQ(show(g), show(make_field({".R.", "..."})));
}

// Random fields, floating dango included: one step either moves exactly the
// dango with an empty cell below by one row, or removes exactly the union of
// the groups of four or more; a run of steps always ends settled.
TEST(Settle, RandomFieldsAgainstFloodFill) {
    std::mt19937 rng(20240601);
    int removals = 0, falls = 0;
    for (int round = 0; round < 3000; ++round) {
        Field f = random_field(rng);
        // Every other field is stacked first, so that elimination gets exercised.
        if (round % 2 == 0) {
            for (int c = 0; c < field_columns; ++c) {
                int bottom = field_rows - 1;
                for (int r = field_rows - 1; r >= 0; --r) {
                    const int8_t v = f.cells[10 * r + c];
                    f.cells[10 * r + c] = Empty;
                    if (v != Empty) f.cells[10 * bottom-- + c] = v;
                }
            }
        }

        int steps = 0;
        for (;;) {
            const Field before = f;
            Field expected = before;
            SettleResult want;
            if (anything_can_fall(before)) {
                want = Fell;
                // A whole stack falls together: a dango moves one row when
                // any cell below it in its column is empty.
                Field moved{};
                for (int n = 0; n < field_cells; ++n) {
                    if (before.cells[n] == Empty) continue;
                    int k = n + 10;
                    while (k < field_cells && before.cells[k] != Empty) k += 10;
                    moved.cells[k < field_cells ? n + 10 : n] = before.cells[n];
                }
                expected = moved;
                ++falls;
            } else {
                std::vector<bool> gone(field_cells, false);
                bool any = false;
                for (int n = 0; n < field_cells; ++n) {
                    if (before.cells[n] == Empty) continue;
                    const std::vector<int> g = group_of(before, n);
                    if (g.size() >= 4) {
                        any = true;
                        for (int m : g) gone[m] = true;
                    }
                }
                for (int n = 0; n < field_cells; ++n)
                    if (gone[n]) expected.cells[n] = Empty;
                want = any ? Removed : Settled;
                removals += any;
            }
            const SettleResult got = settle_step(f);
            ASSERT_EQ(got, want) << "round " << round << " step " << steps << "\n" << show(before);
            ASSERT_EQ(show(f), show(expected)) << "round " << round << " step " << steps << "\n" << show(before);
            if (got == Settled) break;
            ASSERT_LT(++steps, 2000) << "round " << round;
        }
        EXPECT_FALSE(anything_can_fall(f));
        EXPECT_FALSE(has_removable_group(f));
    }
    // The random fields really exercised both kinds of step.
    EXPECT_GT(removals, 1000);
    EXPECT_GT(falls, 1000);
}

}  // namespace

namespace {

// The whole settling at once, as the searches use it, is settle_step run
// until Settled: the same field, the same chain (Removed steps) and the
// dango of each colour removed; on random fields, floating dango included.
// has_dango answers what count_dango and first_filled_index answer.
TEST(SettleField, IsSettleStepUntilSettled) {
    std::mt19937 rng(20261230);
    int chains = 0;
    for (int round = 0; round < 3000; ++round) {
        const Field f = random_field(rng);
        EXPECT_EQ(has_dango(f), count_dango(f) > 0);
        EXPECT_EQ(has_dango(f, 0, drop_zone_cells), first_filled_index(f) < drop_zone_cells);
        Field slow = f, quick = f;
        int chain = 0;
        for (SettleResult r; (r = settle_step(slow)) != Settled;) chain += r == Removed;
        int removed[5] = {};
        ASSERT_EQ(settle_field(quick, removed), chain) << "round " << round << "\n" << show(f);
        ASSERT_EQ(show(quick), show(slow)) << "round " << round << "\n" << show(f);
        for (int c = Red; c <= Magenta; ++c) {
            EXPECT_EQ(removed[c], count_color(f, c) - count_color(slow, c)) << "round " << round;
        }
        chains += chain >= 2;
    }
    EXPECT_GT(chains, 100) << "chains were tried";
}

}  // namespace
