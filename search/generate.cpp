// The level generator.
//
// A level is built backwards from its end, the empty field: each step takes
// the field after a drop and puts back, at random places in its columns, a
// handful of dango that the drop's piece will take away with it; the field
// before the drop is accepted only when playing the drop on it gives
// exactly the field after (played by the game's own drop, play_drop).
// Dango put back below others lift them, and such a field often needs the
// dango above to fall back into place through a chain. Repeating the step
// gives a field and the drops that clear it; the tray is the pieces used,
// each with the number of times it was used as its stock.
//
// Every candidate is then graded by the search of a careful player (see
// LevelGrade), and kept when it is not trivial and its measure lies in the
// bin of a place in the pack still empty. The levels kept are proven once
// more by the walkthrough solver, and its drops replayed with the game's
// rules.
#include "search/generate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "rules/field.h"
#include "rules/puzzle.h"
#include "search/core.h"

namespace solver {
namespace {

// ---- A generator of its own: splitmix64, the same on every machine --------

constexpr int max_candidates = 100000;

struct Rng {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1; the small bias of the remainder is the same everywhere.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
};

// ---- Fields ------------------------------------------------------------------

int height_of(const Field& f, int column) {
    int r = 0;
    while (r < field_rows && f.cells[field_columns * r + column] == Empty) ++r;
    return field_rows - r;
}

bool same_field(const Field& a, const Field& b) { return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0; }

// Puts a dango of `colour` into column c at height h (0 = bottom), lifting
// the dango from there up by one row. The column must have room.
void insert_at(Field& f, int c, int h, int8_t colour) {
    const int height = height_of(f, c);
    for (int k = height; k > h; --k) {
        f.cells[field_columns * (field_rows - 1 - k) + c] = f.cells[field_columns * (field_rows - k) + c];
    }
    f.cells[field_columns * (field_rows - 1 - h) + c] = colour;
}

// ---- A careful player's search ----------------------------------------------

constexpr int most_children = max_slots * 4 * (last_drop_column + 1);

// A drop the careful player looks at.
struct Child {
    Position position;
    HashedKey key;
    int dango;
    int order;
    int chain;
    int totals[5];
};

struct Searcher {
    Tray tray;
    std::unordered_set<HashedKey, HashedKeyHash> lost;  // positions found lost
    Budget budget;                           // positions entered, at most the cap
    int best_chain = 0;
    // The children of every position on the way, most_children a level:
    // on the heap, so that a deep level (a tray of 504 drops) cannot
    // exhaust the stack.
    std::vector<Child> children;
    std::vector<int> orders;
};

// What the careful player likes least: dango left, then tall columns.
int dislike(const Field& f, int dango) {
    int heights = 0;
    for (int c = 0; c < field_columns; ++c) {
        int r = drop_zone_cells / field_columns;
        while (r < field_rows && f.cells[field_columns * r + c] == Empty) ++r;
        heights += (field_rows - r) * (field_rows - r);
    }
    return dango * 1024 + heights;
}

// Depth first: every drop that does not lose at once, the liked ones first
// (ties in slot, turn and column order); a winning drop is always seen.
// Positions found lost are remembered. True when a win was found.
bool careful(Searcher& s, const Position& p, int dango, const int totals[5], size_t depth) {
    if (!s.budget.spend()) return false;
    const size_t base = depth * most_children;
    if (s.children.size() < base + most_children) {
        s.children.resize(base + most_children);
        s.orders.resize(base + most_children);
    }
    Child* children = s.children.data() + base;
    int n = 0;
    // Two drops that leave the same position are one choice.
    constexpr size_t table_size = 1024;
    int16_t table[table_size] = {};
    bool won = false;
    for_each_move(s.tray, p, [&](int slot, int turn, int column) {
        Child& child = children[n];
        int removed[5] = {};
        const int verdict = play_move(s.tray, p, slot, turn, column, child.position, &child.chain, removed);
        child.dango = dango + 4 - (removed[Red] + removed[Green] + removed[Blue] + removed[Magenta]);
        if (verdict == 1) {
            s.best_chain = child.chain;
            won = true;
            return false;
        }
        if (verdict == 2) return true;
        // The piece's dango only move from the stock to the field.
        for (int c = Red; c <= Magenta; ++c) child.totals[c] = totals[c] - removed[c];
        if (stranded(child.totals)) return true;
        child.key = hashed_key_of(child.position, s.tray.count);
        size_t at = child.key.hash & (table_size - 1);
        bool twin = false;
        while (table[at] != 0 && !twin) {
            twin = children[table[at] - 1].key == child.key;
            at = (at + 1) & (table_size - 1);
        }
        if (twin || s.lost.count(child.key) != 0) return true;
        table[at] = static_cast<int16_t>(n + 1);
        child.order = dislike(child.position.field, child.dango);
        ++n;
        return true;
    });
    if (won) return true;
    int* order = s.orders.data() + base;
    for (int i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order, order + n, [&](int a, int b) { return children[a].order < children[b].order; });
    for (int i = 0; i < n; ++i) {
        // The deeper levels may have moved the children.
        const Child child = s.children[base + static_cast<size_t>(s.orders[base + i])];
        if (careful(s, child.position, child.dango, child.totals, depth + 1)) {
            s.best_chain = std::max(s.best_chain, child.chain);
            return true;
        }
        if (s.budget.spent()) return false;
    }
    s.lost.insert(hashed_key_of(p, s.tray.count));
    return false;
}

}  // namespace

bool grade_level(const ChallengeLevel& level, uint64_t position_cap, LevelGrade* out) {
    const int count = level.tray.count;
    if (count < 1 || count > max_slots || position_cap == 0) return false;
    int drops = 0;
    for (int i = 0; i < count; ++i) {
        const Piece& p = level.tray.pieces[i];
        if (p.stock < 1 || p.stock > max_stock) return false;
        drops += p.stock;
    }
    Searcher s;
    build_tray(level, s.tray);
    s.budget.max_positions = position_cap;
    Position root;
    start_position(level, &root);
    int totals[5];
    colour_totals(s.tray, root, totals);
    if (!careful(s, root, count_dango(root.field), totals, 0)) return false;
    LevelGrade r;
    r.drops = drops;
    r.dango = count_dango(level.initial_field);
    r.pieces = count;
    r.positions = s.budget.positions;
    r.measure = static_cast<int>(s.budget.positions) - drops;
    r.best_chain = s.best_chain;
    *out = r;
    return true;
}

bool is_trivial(const LevelGrade& g) { return g.drops <= 1 || g.dango < 8 || g.measure <= 0; }

// ---- Building a level backwards ------------------------------------------------

namespace {

// A piece kind of the tray being built.
struct Kind {
    int8_t cells[4];
};

Kind random_kind(Rng& rng, const int8_t* palette, int colours) {
    auto pick = [&] { return palette[rng.below(colours)]; };
    int8_t a = pick(), b = pick();
    while (colours > 1 && b == a) b = pick();
    int8_t c = pick();
    Kind k{};
    switch (rng.below(8)) {
    case 0:
    case 1:
    case 2: k = {{a, a, b, b}}; break;  // two pairs
    case 3: k = {{a, b, b, a}}; break;  // diagonal pairs
    case 4:
    case 5: k = {{a, a, a, b}}; break;  // three and one
    case 6: k = {{a, a, b, c}}; break;
    default: k = {{a, b, c, a}}; break;
    }
    return k;
}

// One step backwards: from the field after a drop, a field before it on
// which the piece (one of its turns) dropped at some column gives exactly
// `after`. Tries random places for the dango the drop takes away; keeps the
// try whose drop sets off the longest chain. False when no try works.
bool unplay(Rng& rng, const Field& after, const Kind& kind, int tries, Field* before, Piece* piece,
            int* column, int* chain_out) {
    bool found = false;
    int best_chain = -1;
    for (int t = 0; t < tries; ++t) {
        Piece p{};
        std::memcpy(p.cells, kind.cells, 4);
        p.stock = 1;
        const int turns = rng.below(4);
        for (int k = 0; k < turns; ++k) rotate_clockwise(p);
        const int c = rng.below(field_columns - 1);
        // The colours the piece brings, and how many of each the field needs.
        int in_piece[5] = {};
        for (int8_t v : p.cells) ++in_piece[v];
        Field f = after;
        bool ok = true;
        for (int colour = Red; colour <= Magenta && ok; ++colour) {
            if (in_piece[colour] == 0 || in_piece[colour] >= 4) continue;
            const int need = 4 - in_piece[colour] + (rng.below(4) == 0 ? 1 : 0);
            for (int n = 0; n < need && ok; ++n) {
                // Near the drop's columns, at any height of the column.
                const int x = std::clamp(c - 1 + rng.below(4), 0, field_columns - 1);
                const int h = height_of(f, x);
                if (h >= field_rows - 3) {
                    ok = false;
                    break;
                }
                const int at = rng.below(3) == 0 ? rng.between(0, h) : h;
                insert_at(f, x, at, static_cast<int8_t>(colour));
            }
        }
        if (!ok || any_removable_group(f) || first_filled_index(f) < drop_zone_cells) continue;
        Field check = f;
        Piece dropped = p;
        const int chain = play_drop(check, dropped, c);
        if (!same_field(check, after)) continue;
        if (!found || chain > best_chain) {
            found = true;
            best_chain = chain;
            *before = f;
            *piece = p;
            *column = c;
        }
    }
    *chain_out = best_chain;
    return found;
}

bool same_kind(const int8_t* a, const int8_t* b) {
    Piece p{};
    std::memcpy(p.cells, a, 4);
    for (int k = 0; k < 4; ++k) {
        if (std::memcmp(p.cells, b, 4) == 0) return true;
        rotate_clockwise(p);
    }
    return false;
}

struct Profile {
    int min_drops, max_drops;
    int min_kinds, max_kinds;
    int colours;
    // The measures of the eight levels: level i lies in [bins[i], bins[i + 1]).
    int bins[pack_max_levels + 1];
};

// The bins are about equally likely to be hit by a candidate of the
// profile, so that all eight fill up after few candidates.
const Profile profiles[3] = {
    {2, 3, 1, 2, 3, {1, 2, 4, 12, 24, 36, 50, 75, 150}},
    {3, 5, 2, 3, 4, {3, 12, 30, 50, 75, 120, 250, 600, 1500}},
    {4, 6, 2, 4, 4, {50, 200, 600, 1200, 2000, 3000, 4500, 8000, 30000}},
};

// A candidate level of the profile: the field, the tray and the drops that
// clear it, found backwards. False when the steps backwards ran dry early.
bool build_candidate(Rng& rng, const Profile& prof, ChallengeLevel* level) {
    int8_t palette[4] = {Red, Green, Blue, Magenta};
    for (int i = 3; i > 0; --i) std::swap(palette[i], palette[rng.below(i + 1)]);
    const int kinds = rng.between(prof.min_kinds, prof.max_kinds);
    Kind kind[4];
    for (int i = 0; i < kinds; ++i) {
        do {
            kind[i] = random_kind(rng, palette, prof.colours);
        } while ([&] {
            for (int j = 0; j < i; ++j) {
                if (same_kind(kind[i].cells, kind[j].cells)) return true;
            }
            return false;
        }());
    }
    const int drops = rng.between(prof.min_drops, prof.max_drops);
    Field field{};
    int used[4] = {};
    for (int d = 0; d < drops; ++d) {
        // Every kind is used at least once: the last drops go through them.
        const int k = d < kinds ? d : rng.below(kinds);
        Field before;
        Piece piece;
        int column = 0, chain = 0;
        if (!unplay(rng, field, kind[k], 200, &before, &piece, &column, &chain)) return false;
        field = before;
        ++used[k];
    }
    *level = ChallengeLevel{};
    level->initial_field = field;
    int slots = 0;
    for (int i = 0; i < kinds; ++i) {
        if (used[i] == 0) continue;
        Piece& p = level->tray.pieces[slots++];
        std::memcpy(p.cells, kind[i].cells, 4);
        p.stock = used[i];
    }
    // The tray in a random order, which tells nothing of the drops' order.
    for (int i = slots - 1; i > 0; --i) std::swap(level->tray.pieces[i], level->tray.pieces[rng.below(i + 1)]);
    level->tray.count = static_cast<int8_t>(slots);
    return true;
}

}  // namespace

uint64_t daily_seed(int year, int month, int day) {
    Rng r{0x7A6D6166u ^ (static_cast<uint64_t>(year) * 10000 + static_cast<uint64_t>(month) * 100 +
                         static_cast<uint64_t>(day))};
    return r.next();
}

std::string grade_comment(const LevelGrade& g) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "# difficulty %d: dead ends before the win; %d drop%s, %d piece%s, %d dango,"
                  " longest chain %d\n",
                  g.measure, g.drops, g.drops == 1 ? "" : "s", g.pieces, g.pieces == 1 ? "" : "s", g.dango,
                  g.best_chain);
    return buf;
}

bool generate_pack(uint64_t seed, PackDifficulty difficulty, const char* name, Pack* pack,
                   std::vector<GeneratedLevel>* levels) {
    const Profile& prof = profiles[static_cast<int>(difficulty)];
    Rng rng{seed};
    *pack = Pack{};
    std::snprintf(pack->name, sizeof pack->name, "%s", name);
    levels->clear();
    // Candidates fall into the bins of the eight levels; the first one in a
    // bin keeps it. A search longer than the highest empty bin is cut short.
    GeneratedLevel chosen[pack_max_levels];
    bool filled[pack_max_levels] = {};
    int empty = pack_max_levels;
    for (int attempt = 0; attempt < max_candidates && empty > 0; ++attempt) {
        ChallengeLevel level;
        if (!build_candidate(rng, prof, &level)) continue;
        int top = pack_max_levels - 1;
        while (filled[top]) --top;
        LevelGrade g;
        if (!grade_level(level, static_cast<uint64_t>(prof.bins[top + 1]) + 64, &g) || is_trivial(g)) continue;
        for (int i = 0; i < pack_max_levels; ++i) {
            if (!filled[i] && g.measure >= prof.bins[i] && g.measure < prof.bins[i + 1]) {
                filled[i] = true;
                --empty;
                chosen[i].level = level;
                chosen[i].grade = g;
            }
        }
    }
    if (empty > 0) return false;
    for (int i = 0; i < pack_max_levels; ++i) {
        GeneratedLevel& l = chosen[i];
        if (level_problem(l.level) != nullptr) return false;
        const Solution sol = solve_level(l.level, Options{});
        if (sol.verdict != Verdict::Winnable || replay(l.level, sol.drops, nullptr) != 1) return false;
        l.solution = sol.drops;
        pack->levels[i] = l.level;
        levels->push_back(l);
    }
    pack->level_count = pack_max_levels;
    return true;
}

}  // namespace solver

