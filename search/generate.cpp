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
// The first generator (generate_first_pack, kept for the daily packs of
// 2026) grades every candidate by the search of a careful player (see
// LevelGrade), and keeps it when it is not trivial and its measure lies in
// the bin of a place in the pack still empty. Today's packs (generate_deep)
// choose each step of the building by the ways to win it leaves, counted
// (build_tight), or build deep levels whose steps may leave their piece on
// the field and whose longest chain may be a staircase (build_deep,
// unplay_chain); they grade a candidate as a person solves it (grade.h) and
// keep it when its grade lies in the difficulty's band. The levels kept are
// proven once more by the walkthrough solver, and its drops replayed with
// the game's rules.
#include "search/generate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "rules/field.h"
#include "rules/puzzle.h"
#include "search/core.h"
#include "search/count.h"
#include "search/grade.h"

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

// Puts back into f the dango that leave with a piece dropped at column c,
// in_piece[colour] of whose cells leave: for each colour, the dango short of
// four (one more, now and then), in the columns near the drop, on top or,
// one time in three, anywhere lower. False when a column has no room or
// the field then holds a group of its own or a dango in the drop zone.
bool put_back(Rng& rng, Field& f, int c, const int in_piece[5]) {
    for (int colour = Red; colour <= Magenta; ++colour) {
        if (in_piece[colour] == 0 || in_piece[colour] >= 4) continue;
        const int need = 4 - in_piece[colour] + (rng.below(4) == 0 ? 1 : 0);
        for (int n = 0; n < need; ++n) {
            const int x = std::clamp(c - 1 + rng.below(4), 0, field_columns - 1);
            const int h = height_of(f, x);
            if (h >= field_rows - 3) return false;
            const int at = rng.below(3) == 0 ? rng.between(0, h) : h;
            insert_at(f, x, at, static_cast<int8_t>(colour));
        }
    }
    return !any_removable_group(f) && first_filled_index(f) >= drop_zone_cells;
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
        if (!put_back(rng, f, c, in_piece)) continue;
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

// A tray of each of the `count` kinds used, with the times it was used as
// its stock, in the order of the kinds. Returns the pieces in the tray.
int fill_tray(const Kind* kinds, const int* used, int count, PieceSet* tray) {
    int slots = 0;
    for (int i = 0; i < count; ++i) {
        if (used[i] == 0) continue;
        Piece& p = tray->pieces[slots++];
        std::memcpy(p.cells, kinds[i].cells, 4);
        p.stock = used[i];
    }
    tray->count = static_cast<int8_t>(slots);
    return slots;
}

// The level's tray, in a random order, which tells nothing of the drops'
// order. Returns the pieces in the tray.
int put_tray(Rng& rng, const Kind* kinds, const int* used, int count, ChallengeLevel* level) {
    const int slots = fill_tray(kinds, used, count, &level->tray);
    for (int i = slots - 1; i > 0; --i) std::swap(level->tray.pieces[i], level->tray.pieces[rng.below(i + 1)]);
    return slots;
}

// A piece of one colour only vanishes wherever it lands: never a kind.
bool one_colour(const int8_t* cells) {
    return cells[1] == cells[0] && cells[2] == cells[0] && cells[3] == cells[0];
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
    put_tray(rng, kind, used, kinds, level);
    return true;
}

}  // namespace


// ---- Building deeper levels ----------------------------------------------------
//
// The levels of today's packs are built the same way, backwards from the
// empty field, with three more kinds of step:
//
// - a drop that leaves some or all of its piece on the field: going
//   backwards, the piece's dango are taken off the tops of its two columns,
//   so that a level can be as long as its tray allows without its field
//   growing past the top;
// - a drop whose group, once gone, lets the dango above fall into another
//   group, and so on: going backwards, groups are pushed into the field one
//   below the other, each splitting the one pushed before it;
// - the dango a drop takes away put back anywhere in their columns, not
//   only on top, so that the colours mix.
//
// A try is kept only when playing its drop with the game's rules gives
// exactly the field it came from, so whatever the tries do, every level is
// played, drop by drop, into the empty field.

namespace {

struct DeepProfile {
    int min_drops, max_drops;
    int min_kinds, max_kinds;
    int colours;
    int max_chain;    // the longest chain a drop is built to set off
    int least_chain;  // build_deep's longest chain is built for this at least
    int keep_percent;  // how often a step tries to leave its piece on the field,
                       // and a per cent more for each dango on the field
};

// A level being built backwards.
struct Build {
    Field field;
    Kind kinds[max_slots];
    int kind_count = 0;
    int used[max_slots] = {};
};

int kind_index(const Build& b, const int8_t* cells) {
    for (int i = 0; i < b.kind_count; ++i) {
        if (same_kind(b.kinds[i].cells, cells)) return i;
    }
    return -1;
}

// Pushes a group of four of `colour` into the field near column x: a column
// of four, or two beside two, or three beside one, at heights that join
// them. Returns false when the columns have no room.
bool push_group(Rng& rng, Field& f, int x, int8_t colour) {
    const int shape = rng.below(3);
    const int x2 = std::clamp(x + (rng.below(2) == 0 ? -1 : 1), 0, field_columns - 1);
    int here = 4;
    if (shape == 1 && x2 != x) here = 2;
    if (shape == 2 && x2 != x) here = 3;
    const int beside = 4 - here;
    if (height_of(f, x) + here > field_rows - 2 || height_of(f, x2) + beside > field_rows - 2) return false;
    const int h = rng.between(0, height_of(f, x));
    for (int k = 0; k < here; ++k) insert_at(f, x, h, colour);
    if (beside > 0) {
        // Beside the run, at a height it covers.
        const int at = std::min(height_of(f, x2), h + rng.below(here));
        for (int k = 0; k < beside; ++k) insert_at(f, x2, at, colour);
    }
    return true;
}

// One step backwards from b.field, many tries; the kept try is the one
// whose chain comes closest to `chain_wanted`, the first of those found.
// The piece lands anywhere, or with `near` from 0 to 8, at most one column
// away from there; its column goes to *column_out.
bool unplay_deep(Rng& rng, const DeepProfile& prof, const int8_t* palette, Build& b, int chain_wanted,
                 bool keep_wanted, int* chain_out, int near = -1, int* column_out = nullptr) {
    constexpr int tries = 240;
    bool found = false;
    int best_score = 0;
    int best_column = 0;
    Field best_field{};
    int best_kind = -1;
    Kind new_kind{};
    for (int t = 0; t < tries; ++t) {
        Field f = b.field;
        const int c = near < 0 ? rng.below(field_columns - 1) : std::clamp(near + rng.between(-1, 1), 0, last_drop_column);
        Piece p{};
        p.stock = 1;
        int kind = -1;
        Kind made{};
        // Which of the piece's cells stay on the field: those on top of the
        // two columns are the piece's, taken off going backwards.
        bool stays[4] = {};
        const bool keep = keep_wanted && rng.below(100) < 85;
        if (keep) {
            // Cells 0 and 2 fall into column c (2 below 0), 1 and 3 into c + 1.
            const int hc = height_of(f, c), hd = height_of(f, c + 1);
            const int take_c = std::min(hc, rng.between(0, 2));
            const int take_d = std::min(hd, take_c == 0 ? rng.between(1, 2) : rng.between(0, 2));
            if (take_c + take_d == 0) continue;
            int8_t cells[4] = {0, 0, 0, 0};
            // The cells that stay are the tops: with one staying, the other
            // one of the column went with the group.
            auto top = [&](int col, int k) {
                const int h = height_of(f, col);
                const int row = field_rows - h + k;
                return k < h && row < field_rows ? f.cells[field_columns * row + col] : static_cast<int8_t>(Empty);
            };
            if (take_c == 2) {
                cells[0] = top(c, 0);
                cells[2] = top(c, 1);
                stays[0] = stays[2] = true;
            } else if (take_c == 1) {
                const int which = rng.below(2) == 0 ? 0 : 2;
                cells[which] = top(c, 0);
                stays[which] = true;
            }
            if (take_d == 2) {
                cells[1] = top(c + 1, 0);
                cells[3] = top(c + 1, 1);
                stays[1] = stays[3] = true;
            } else if (take_d == 1) {
                const int which = rng.below(2) == 0 ? 1 : 3;
                cells[which] = top(c + 1, 0);
                stays[which] = true;
            }
            // The cells that go: an existing kind that fits, or new colours.
            const int start = b.kind_count > 0 ? rng.below(b.kind_count) : 0;
            for (int i = 0; i < b.kind_count && kind < 0; ++i) {
                const int k = (start + i) % b.kind_count;
                Piece q{};
                std::memcpy(q.cells, b.kinds[k].cells, 4);
                for (int turn = 0; turn < 4 && kind < 0; ++turn) {
                    bool fits = true;
                    for (int j = 0; j < 4; ++j) fits = fits && (!stays[j] || q.cells[j] == cells[j]);
                    if (fits) {
                        kind = k;
                        std::memcpy(p.cells, q.cells, 4);
                    }
                    rotate_clockwise(q);
                }
            }
            if (kind < 0) {
                if (b.kind_count >= prof.max_kinds) continue;
                for (int j = 0; j < 4; ++j) {
                    if (!stays[j]) cells[j] = palette[rng.below(prof.colours)];
                }
                std::memcpy(p.cells, cells, 4);
                if (one_colour(cells)) continue;
                std::memcpy(made.cells, cells, 4);
            }
            // Off the tops go the staying cells.
            for (int col = c; col <= c + 1; ++col) {
                const int n = col == c ? take_c : take_d;
                for (int k = 0; k < n; ++k) f.cells[field_columns * (field_rows - height_of(f, col)) + col] = Empty;
            }
        } else {
            const bool reuse = b.kind_count >= prof.max_kinds ||
                               (b.kind_count >= prof.min_kinds && rng.below(3) != 0);
            if (reuse && b.kind_count > 0) {
                kind = rng.below(b.kind_count);
                std::memcpy(p.cells, b.kinds[kind].cells, 4);
            } else {
                made = random_kind(rng, palette, prof.colours);
                std::memcpy(p.cells, made.cells, 4);
                kind = kind_index(b, made.cells);
            }
            const int turns = rng.below(4);
            for (int k = 0; k < turns; ++k) rotate_clockwise(p);
        }
        // Groups the drop's chain will meet once its own group is gone,
        // pushed in before the dango that go with the piece: the last one
        // first, each next one splitting the one before.
        if (chain_wanted > 1) {
            const int links = rng.between(1, chain_wanted - 1);
            int x = std::clamp(c + rng.below(2), 0, field_columns - 1);
            bool ok = true;
            for (int l = 0; l < links && ok; ++l) {
                ok = push_group(rng, f, x, palette[rng.below(prof.colours)]);
                x = std::clamp(x + rng.between(-1, 1), 0, field_columns - 1);
            }
            if (!ok) continue;
        }
        // The dango that go with the piece's departing cells.
        int in_piece[5] = {};
        for (int j = 0; j < 4; ++j) {
            if (!stays[j]) ++in_piece[p.cells[j]];
        }
        if (!put_back(rng, f, c, in_piece)) continue;
        Field check = f;
        Piece dropped = p;
        const int chain = play_drop(check, dropped, c);
        if (!same_field(check, b.field)) continue;
        const int score = 100 - std::abs(chain - chain_wanted) * 10 + (keep && chain > 0 ? 1 : 0);
        if (!found || score > best_score) {
            found = true;
            best_score = score;
            best_field = f;
            best_kind = kind;
            new_kind = made;
            best_column = c;
            *chain_out = chain;
        }
        if (chain == chain_wanted && (keep || !keep_wanted)) break;
    }
    if (!found) return false;
    if (column_out != nullptr) *column_out = best_column;
    if (best_kind < 0) {
        best_kind = b.kind_count++;
        b.kinds[best_kind] = new_kind;
    }
    ++b.used[best_kind];
    b.field = best_field;
    return true;
}

// One step backwards whose drop sets off a chain of exactly k (3 to 6),
// built as a staircase instead of found by chance. Going forwards: the
// piece's pair of the first colour lands beside two dango of it in column
// x; with them gone, the dango that stood on them (the key of the second
// group) falls beside a run of three of its colour in the next column;
// that group gone, the key on the run falls beside the next run, and so on
// to the last run. The runs and keys are put into the field's columns at
// the heights that make it so, lifting the dango above, which fall back
// once the chain is over; the piece's other two cells are the tops of its
// other column, or a pair that goes with two more of its colour put there.
// Many tries; kept only when play_drop gives the chain and the field.
bool unplay_chain(Rng& rng, const DeepProfile& prof, const int8_t* palette, Build& b, int k) {
    if (k < 3 || k > 6) return false;
    for (int t = 0; t < 400; ++t) {
        Field f = b.field;
        // Room for n more in column c, below the drop zone.
        const auto room_for = [&f](int c, int n) { return height_of(f, c) + n <= field_rows - 2; };
        const int dir = rng.below(2) == 0 ? 1 : -1;
        // Columns: the piece's stay column s, its pair column p, then the
        // runs' columns x, x+dir, ..., x+(k-1)*dir.
        const int x = dir > 0 ? rng.between(2, field_columns - k) : rng.between(k - 1, field_columns - 3);
        const int pc = x - dir, sc = x - 2 * dir;
        // The piece: the pair of the first group's colour falls into pc; the
        // other two cells fall into sc.
        int8_t col[6];
        col[0] = palette[rng.below(prof.colours)];
        for (int j = 1; j < k; ++j) {
            do {
                col[j] = palette[rng.below(prof.colours)];
            } while (col[j] == col[j - 1]);
        }
        int8_t stay_top, stay_low;
        const int hs = height_of(f, sc);
        if (hs >= 2 && rng.below(2) == 0) {
            stay_top = f.cells[field_columns * (field_rows - hs) + sc];
            stay_low = f.cells[field_columns * (field_rows - hs + 1) + sc];
            f.cells[field_columns * (field_rows - hs) + sc] = Empty;
            f.cells[field_columns * (field_rows - hs + 1) + sc] = Empty;
        } else {
            // Or a pair of another colour that goes with two put on top of sc.
            int8_t other;
            do {
                other = palette[rng.below(prof.colours)];
            } while (other == col[0]);
            if (!room_for(sc, 2)) continue;
            insert_at(f, sc, hs, other);
            insert_at(f, sc, hs, other);
            stay_top = stay_low = other;
        }
        const int h = height_of(f, pc);
        // The first group: two in column x beside the pair's landing rows.
        int r = std::clamp(h + rng.between(-1, 1), 0, height_of(f, x));
        if (!room_for(x, 3)) continue;
        insert_at(f, x, r, col[0]);
        insert_at(f, x, r, col[0]);
        insert_at(f, x, r + 2, col[1]);  // the second group's key, above
        int fall = 2;
        bool ok = true;
        for (int j = 1; j < k && ok; ++j) {
            const int c = x + j * dir;
            // The run of group j in column c takes in the height the key of
            // group j lands at, r, and not the one it stands at, r + fall.
            const int bottom = r - rng.between(fall == 2 ? 1 : 0, 2);
            if (bottom < 0 || bottom > height_of(f, c) || !room_for(c, 4)) {
                ok = false;
                break;
            }
            for (int n = 0; n < 3; ++n) insert_at(f, c, bottom, col[j]);
            if (j + 1 < k) insert_at(f, c, bottom + 3, col[j + 1]);
            r = bottom;
            fall = 3;
        }
        if (!ok || any_removable_group(f)) continue;
        Piece p{};
        // cells 0, 2 in the left column, 1, 3 in the right one.
        const bool pair_right = dir > 0;  // sc is left of pc when going right
        if (pair_right) {
            p.cells[0] = stay_top;
            p.cells[2] = stay_low;
            p.cells[1] = p.cells[3] = col[0];
        } else {
            p.cells[1] = stay_top;
            p.cells[3] = stay_low;
            p.cells[0] = p.cells[2] = col[0];
        }
        const int drop_col = std::min(sc, pc);
        Field check = f;
        Piece q = p;
        const int chain = play_drop(check, q, drop_col);
        if (chain != k || !same_field(check, b.field)) continue;
        int kind = kind_index(b, p.cells);
        if (kind < 0) {
            if (b.kind_count >= prof.max_kinds) continue;
            if (one_colour(p.cells)) continue;
            kind = b.kind_count++;
            std::memcpy(b.kinds[kind].cells, p.cells, 4);
        }
        ++b.used[kind];
        b.field = f;
        return true;
    }
    return false;
}

// A candidate level of the profile, built backwards; its longest chain in
// *chain. False when the steps backwards ran dry early.
bool build_deep(Rng& rng, const DeepProfile& prof, ChallengeLevel* level, int* longest) {
    int8_t palette[4] = {Red, Green, Blue, Magenta};
    for (int i = 3; i > 0; --i) std::swap(palette[i], palette[rng.below(i + 1)]);
    Build b;
    b.field = Field{};
    const int drops = rng.between(prof.min_drops, prof.max_drops);
    // One drop of the level sets off the longest chain, the others short ones.
    const int chain_at = rng.below(drops);
    const int chain_top = rng.between(std::min(prof.least_chain, prof.max_chain), prof.max_chain);
    *longest = 0;
    // A chain of four or more is built as a staircase, at that drop or, when
    // the field has no room for it there, at a later step.
    bool staircase_due = false;
    for (int d = 0; d < drops; ++d) {
        staircase_due = staircase_due || (d == chain_at && chain_top >= 4);
        if (staircase_due && unplay_chain(rng, prof, palette, b, chain_top)) {
            staircase_due = false;
            *longest = std::max(*longest, chain_top);
            continue;
        }
        const int dango = count_dango(b.field);
        const bool keep = d > 0 && dango >= 4 && rng.below(100) < prof.keep_percent + dango;
        const int wanted = d == chain_at ? chain_top : (rng.below(3) == 0 ? 2 : 1);
        int chain = 0;
        if (!unplay_deep(rng, prof, palette, b, wanted, keep, &chain) &&
            !unplay_deep(rng, prof, palette, b, 1, !keep, &chain)) {
            // The field ran out of room for another step: the level is the
            // drops so far, when there are enough of them.
            if (d < prof.min_drops) return false;
            break;
        }
        *longest = std::max(*longest, chain);
    }
    *level = ChallengeLevel{};
    level->initial_field = b.field;
    return put_tray(rng, b.kinds, b.used, b.kind_count, level) > 0;
}

// The drops a win takes: the stocks added up.
int drops_of(const ChallengeLevel& level) {
    int drops = 0;
    for (int i = 0; i < level.tray.count; ++i) drops += level.tray.pieces[i].stock;
    return drops;
}

// The level a build stands for, its tray in the order of its kinds.
ChallengeLevel level_of(const Build& b) {
    ChallengeLevel level{};
    level.initial_field = b.field;
    fill_tray(b.kinds, b.used, b.kind_count, &level.tray);
    return level;
}

// The natural line, the careful player's first choice at every drop, wins.
bool obvious_line_wins(const ChallengeLevel& level, int drops) {
    LevelGrade g;
    return grade_level(level, static_cast<uint64_t>(drops) + 1, &g);
}

// A candidate with few ways to win, built backwards as build_deep builds,
// but each step is the best of many tries by the ways to win the level it
// makes, counted: one way before two before three, and among those a level
// the natural line does not win, of eight dango or more. Each drop lands
// beside the one after it, so that the drops depend on one another and do
// not trade places. The build ends when no try keeps the ways at three or
// fewer, or at `drops` drops; *ways is the exact count of the last step.
// False when it ends before `min_drops`. With `chain_least`, one drop is
// built to set off a chain of at least that many, and a try of that step
// whose chain is shorter is taken only when no other is left.
bool build_tight(Rng& rng, const DeepProfile& prof, int min_drops, int drops, int chain_least, ChallengeLevel* level,
                 int* longest, uint64_t* ways) {
    constexpr int tries_per_step = 40;
    constexpr int no_score = 1 << 30;
    int8_t palette[4] = {Red, Green, Blue, Magenta};
    for (int i = 3; i > 0; --i) std::swap(palette[i], palette[rng.below(i + 1)]);
    Build b;
    b.field = Field{};
    const int chain_at = rng.below(drops);
    const int chain_top = chain_least > 0 ? rng.between(chain_least, std::max(chain_least, prof.max_chain))
                                          : rng.between(std::min(2, prof.max_chain), prof.max_chain);
    CountOptions counting;
    counting.max_drops = 4000;
    counting.stop_above = 3;
    *longest = 0;
    *ways = 0;
    int near = -1;
    int depth = 0;
    for (int d = 0; d < drops; ++d) {
        const int dango = count_dango(b.field);
        Build best;
        int best_score = no_score, best_column = 0, best_chain = 0;
        uint64_t best_ways = 0;
        for (int t = 0; t < tries_per_step && best_score > 2; ++t) {
            Build next = b;
            int chain = 0, column = 0;
            const int wanted = d == chain_at ? chain_top : (rng.below(3) == 0 ? 2 : 1);
            const bool keep = d > 0 && dango >= 4 && rng.below(100) < prof.keep_percent + dango;
            if (!unplay_deep(rng, prof, palette, next, wanted, keep, &chain, near, &column)) continue;
            const ChallengeLevel l = level_of(next);
            const WayCount w = count_ways(l, counting);
            if (!w.valid || !w.exact || w.ways == 0) continue;
            int score = static_cast<int>(w.ways) * 2;
            if (count_dango(l.initial_field) < 8 || obvious_line_wins(l, d + 1)) ++score;
            if (d == chain_at && chain < chain_least) score += 16;
            if (score < best_score) {
                best_score = score;
                best_ways = w.ways;
                best = next;
                best_column = column;
                best_chain = chain;
            }
        }
        if (best_score == no_score) break;
        b = best;
        near = best_column;
        depth = d + 1;
        *ways = best_ways;
        *longest = std::max(*longest, best_chain);
    }
    if (depth < std::max(min_drops, 2)) return false;
    *level = ChallengeLevel{};
    level->initial_field = b.field;
    return put_tray(rng, b.kinds, b.used, b.kind_count, level) > 0;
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

bool generate_first_pack(uint64_t seed, PackDifficulty difficulty, const char* name, Pack* pack,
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

// ---- Today's packs ------------------------------------------------------------------

namespace {

// Index 3 is the daily pack's.
const DeepProfile deep_profiles[4] = {
    {2, 6, 1, 3, 3, 2, 2, 20},
    {4, 8, 2, 4, 4, 3, 2, 35},
    {15, 40, 3, 8, 4, 5, 4, 45},
    {3, 5, 1, 3, 4, 3, 2, 30},
};
// The grades (hundredths of a drop) each profile keeps: [low, high).
const int64_t grade_bands[4][2] = {
    {150, 3000},
    {3000, 12000},
    {12000, INT64_MAX},
    {150, 12000},
};
// Candidates tried for one pack at most, and after how many the levels
// with more than three ways to win are let in.
constexpr int deep_candidates = 4000;
constexpr int few_ways_candidates[4] = {200, 200, 20, 100};
// The first candidates of a pack are built for few ways to win
// (build_tight), this many, of drops in this range (a build that stops
// short of the first is tried again), until the pack holds as many such
// levels as it takes. A hard pack takes five, hard by their grade though
// only three drops deep (no deeper build keeps its ways at three), and
// fills the other three places with levels 15 to 40 drops deep.
constexpr int tight_candidates[4] = {200, 200, 300, 100};
constexpr int tight_drops[4][2] = {{2, 3}, {3, 5}, {3, 5}, {2, 4}};
constexpr int tight_levels[4] = {8, 8, 5, 8};
// Of those, the first this many are taken only with a single way to win;
// the ones with two or three wait until then.
constexpr int one_way_candidates[4] = {150, 160, 150, 50};
// A hard pack goes as deep as the series' levels 5 to 8, and one of its
// levels sets off a chain of four or more: the last places left wait for
// levels that do what no kept one does yet.
constexpr int deepest_drops[4] = {0, 0, 19, 0};
constexpr int longest_chain[4] = {0, 0, 4, 0};

bool generate_deep(uint64_t seed, int profile, bool chain_goals, const char* name, Pack* pack,
                   std::vector<GeneratedLevel>* levels) {
    const DeepProfile& prof = deep_profiles[profile];
    Rng rng{seed ^ 0xD33Fu};
    *pack = Pack{};
    std::snprintf(pack->name, sizeof pack->name, "%s", name);
    levels->clear();
    std::vector<GeneratedLevel> kept;     // graded, in the band
    std::vector<GeneratedLevel> reserve;  // more than three ways (or a bound), not yet graded
    int tight_kept = 0;                   // of the kept, those built for few ways
    std::vector<GeneratedLevel> spare;    // built for few ways, with two or three, not yet graded
    int deepest = 0;                      // drops of the deepest kept
    int chain_kept = 0;                   // the longest chain of those kept
    // Of what the pack must hold, what is still missing with a level of
    // these drops and chain kept too; more than the places left after it,
    // and the level is not wanted (seen before it is graded).
    auto unwanted = [&](int drops, int chain) {
        const int missing = (std::max(deepest, drops) < deepest_drops[profile] ? 1 : 0) +
                            (std::max(chain_kept, chain) < longest_chain[profile] ? 1 : 0);
        return missing > static_cast<int>(pack_max_levels - kept.size()) - 1;
    };
    const GradeOptions grading = pack_grade_options();
    const CountOptions counting = pack_count_options();
    auto in_band = [&](int64_t effort) {
        return effort >= grade_bands[profile][0] && effort < grade_bands[profile][1];
    };
    auto distinct = [&](int64_t effort) {
        for (const GeneratedLevel& k : kept) {
            if (k.effort.effort == effort) return false;
        }
        return true;
    };
    // Levels with a single way to win are taken as they come, those with
    // two or three after one_way_candidates tries, the others after
    // few_ways_candidates.
    for (int attempt = 0; attempt < deep_candidates && kept.size() < pack_max_levels; ++attempt) {
        GeneratedLevel m;
        const bool tight = attempt < tight_candidates[profile] && tight_kept < tight_levels[profile];
        if (tight && attempt >= one_way_candidates[profile] && !spare.empty()) {
            // The levels of two or three ways put aside, the first found first.
            m = spare.front();
            spare.erase(spare.begin());
        } else {
            ChallengeLevel level;
            int longest = 0;
            uint64_t few = 0;
            if (tight) {
                const int* range = tight_drops[profile];
                if (!build_tight(rng, prof, range[0], rng.between(range[0], range[1]), chain_goals ? 3 : 0, &level,
                                 &longest, &few)) {
                    continue;
                }
            } else if (!build_deep(rng, prof, &level, &longest)) {
                continue;
            }
            if (level_problem(level) != nullptr) continue;
            const int drops = drops_of(level);
            if (drops < 2 || count_dango(level.initial_field) < 8 || obvious_line_wins(level, drops)) continue;
            m.level = level;
            m.built_chain = longest;
            m.chain_goal = chain_goals && longest >= 3 ? longest : 0;
            if (chain_goals && m.chain_goal == 0) continue;
            CountOptions c = counting;
            c.min_chain = m.chain_goal;
            m.ways = count_ways(level, c);
            if (!m.ways.valid) continue;
            if (m.ways.exact && m.ways.ways == 0) continue;  // cannot be won with the goal
            // The two counts of a level without a goal agree; a goal leaves fewer.
            if (tight && !(m.ways.exact && (m.chain_goal > 0 ? m.ways.ways <= few : m.ways.ways == few))) return false;
            if (tight && m.ways.ways > 1 && attempt < one_way_candidates[profile]) {
                if (spare.size() < 32) spare.push_back(m);
                continue;
            }
            if (!(m.ways.exact && m.ways.ways <= 3)) {
                if (reserve.size() < 64) reserve.push_back(m);
                if (attempt < few_ways_candidates[profile]) continue;
                // Past that many tries the levels with more ways are let in,
                // the first found first.
                m = reserve.front();
                reserve.erase(reserve.begin());
            }
        }
        if (unwanted(drops_of(m.level), m.built_chain)) continue;
        GradeOptions graded = grading;
        graded.min_chain = m.chain_goal;
        if (!grade_effort(m.level, graded, &m.effort)) continue;
        if (!in_band(m.effort.effort) || !distinct(m.effort.effort)) continue;
        kept.push_back(m);
        deepest = std::max(deepest, m.effort.drops);
        chain_kept = std::max(chain_kept, m.built_chain);
        if (tight) ++tight_kept;
    }
    if (kept.size() < pack_max_levels) return false;
    // The eight rise by grade (no two grades are the same).
    std::sort(kept.begin(), kept.end(),
              [](const GeneratedLevel& a, const GeneratedLevel& b) { return a.effort.effort < b.effort.effort; });
    for (int i = 0; i < pack_max_levels; ++i) {
        GeneratedLevel& l = kept[static_cast<size_t>(i)];
        Options o;
        o.min_chain = l.chain_goal;
        const Solution sol = solve_level(l.level, o);
        if (sol.verdict != Verdict::Winnable) return false;
        int best = 0;
        if (replay(l.level, sol.drops, &best) != 1 || best < l.chain_goal) return false;
        l.solution = sol.drops;
        pack->levels[i] = l.level;
        pack->chain_goal[i] = static_cast<int8_t>(l.chain_goal);
        levels->push_back(l);
    }
    pack->level_count = pack_max_levels;
    return true;
}

}  // namespace

GradeOptions pack_grade_options() {
    GradeOptions o;
    o.max_drops = 2'000'000;
    return o;
}

CountOptions pack_count_options() {
    CountOptions o;
    o.max_drops = 100'000;
    o.stop_above = 3;
    return o;
}

bool generate_pack(uint64_t seed, const PackRequest& request, const char* name, Pack* pack,
                   std::vector<GeneratedLevel>* levels) {
    return generate_deep(seed, static_cast<int>(request.difficulty), request.chain_goals, name, pack, levels);
}

bool generate_pack(uint64_t seed, PackDifficulty difficulty, const char* name, Pack* pack,
                   std::vector<GeneratedLevel>* levels) {
    PackRequest r;
    r.difficulty = difficulty;
    return generate_pack(seed, r, name, pack, levels);
}

bool generate_daily_pack(uint64_t seed, const char* name, Pack* pack, std::vector<GeneratedLevel>* levels) {
    return generate_deep(seed, 3, false, name, pack, levels);
}

std::string level_comment(const GeneratedLevel& l) {
    char buf[400];
    const EffortGrade& g = l.effort;
    char ways[96];
    const auto found = static_cast<unsigned long long>(l.ways.ways);
    if (l.ways.exact) {
        std::snprintf(ways, sizeof ways, "%llu", found);
    } else if (l.ways.capped) {
        std::snprintf(ways, sizeof ways, "more than %llu", found - 1);
    } else {
        std::snprintf(ways, sizeof ways, "at least %llu (not counted to the end)", found);
    }
    // The chain of the way the level was built, not of the solver's way,
    // which may differ from one standard library to another.
    const int best = l.built_chain;
    std::snprintf(buf, sizeof buf,
                  "# grade %lld.%02lld: the drops a person plays, on average, to win; %d drop%s, %d piece%s,"
                  " %d dango, longest chain %d; ways to win: %s\n",
                  static_cast<long long>(g.effort / 100), static_cast<long long>(g.effort % 100), g.drops,
                  g.drops == 1 ? "" : "s", g.pieces, g.pieces == 1 ? "" : "s", g.dango, best, ways);
    return buf;
}

}  // namespace solver
