// The level generator.
//
// A level is built backwards from its end, the empty field: each step takes
// the field after a drop and puts back, at random places in its columns, a
// handful of dango that the drop's piece will take away with it; the field
// before the drop is accepted only when playing the drop on it gives
// exactly the field after (played by quick_drop, which gives what the
// game's drop_piece and settle_step give).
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

int settle_all(Field& field) {
    int chain = 0;
    for (;;) {
        const SettleResult r = settle_step(field);
        if (r == Settled) return chain;
        if (r == Removed) ++chain;
    }
}

int height_of(const Field& f, int column) {
    int r = 0;
    while (r < field_rows && f.cells[field_columns * r + column] == Empty) ++r;
    return field_rows - r;
}

// True when no group of four or more cells of one colour exists.
bool no_group(const Field& f) {
    bool seen[field_cells] = {};
    int stack[field_cells];
    for (int start = 0; start < field_cells; ++start) {
        if (f.cells[start] == Empty || seen[start]) continue;
        int top = 0, size = 0;
        stack[top++] = start;
        seen[start] = true;
        while (top > 0) {
            const int i = stack[--top];
            ++size;
            const int r = i / field_columns, c = i % field_columns;
            const int next[4] = {r > 0 ? i - field_columns : -1, r < field_rows - 1 ? i + field_columns : -1,
                                 c > 0 ? i - 1 : -1, c < field_columns - 1 ? i + 1 : -1};
            for (int n : next) {
                if (n >= 0 && !seen[n] && f.cells[n] == f.cells[start]) {
                    seen[n] = true;
                    stack[top++] = n;
                }
            }
        }
        if (size >= 4) return false;
    }
    return true;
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

// ---- Positions for grading ----------------------------------------------------

constexpr int max_slots = 8;

struct Position {
    Field field;
    int8_t stock[max_slots];
};

struct Key {
    uint64_t w[6];
    bool operator==(const Key& o) const { return std::memcmp(w, o.w, sizeof w) == 0; }
};

struct KeyHash {
    size_t operator()(const Key& k) const {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (uint64_t v : k.w) {
            h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
            h *= 0xBF58476D1CE4E5B9ull;
        }
        return static_cast<size_t>(h ^ (h >> 31));
    }
};

// Exact: 3 bits a cell below the drop zone, 6 bits a stock.
Key key_of(const Position& p, int count) {
    Key k{};
    int word = 0, shift = 0;
    for (int n = drop_zone_cells; n < field_cells; ++n) {
        k.w[word] |= static_cast<uint64_t>(p.field.cells[n]) << shift;
        shift += 3;
        if (shift == 63) {
            ++word;
            shift = 0;
        }
    }
    for (int i = 0; i < count; ++i) {
        k.w[word] |= static_cast<uint64_t>(p.stock[i]) << shift;
        shift += 6;
    }
    return k;
}

// ---- A careful player's search ----------------------------------------------

struct Searcher {
    PieceSet tray;
    int count = 0;
    Piece turned[max_slots][4];
    int shapes[max_slots][4];
    int shape_count[max_slots] = {};
    int colours[max_slots][5] = {};
    // Positions found lost: their quick hashes, and exactly.
    std::unordered_set<uint64_t> lost_hashes;
    std::unordered_set<Key, KeyHash> lost;
    uint64_t entered = 0;
    uint64_t cap = 0;
    bool over_cap = false;
    int best_chain = 0;
};

// A colour with one to three dango left in all, on the field and in the
// stocks, can never form a group of four: the position cannot be won.
bool stranded(const int totals[5]) {
    for (int c = Red; c <= Magenta; ++c) {
        if (totals[c] >= 1 && totals[c] <= 3) return true;
    }
    return false;
}

// A quick hash of a position (the cells below the drop zone and the
// stocks), eight bytes at a time. Only ever used to find positions, never
// to order them.
uint64_t quick_hash(const Position& p) {
    uint64_t h = 0x243F6A8885A308D3ull;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(p.field.cells) + drop_zone_cells;
    for (int at = 0; at + 8 <= field_cells - drop_zone_cells; at += 8) {
        uint64_t w;
        std::memcpy(&w, bytes + at, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, bytes + 104, 6);
    uint64_t stocks;
    std::memcpy(&stocks, p.stock, 8);
    h = (h ^ tail) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    h = (h ^ stocks) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
}

bool known_lost(const Searcher& s, const Position& p, uint64_t hash) {
    return s.lost_hashes.count(hash) != 0 && s.lost.count(key_of(p, s.count)) != 0;
}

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

bool in_drop_zone(const Field& f) {
    for (int i = 0; i < drop_zone_cells; ++i) {
        if (f.cells[i] != Empty) return true;
    }
    return false;
}

// Depth first: every drop that does not lose at once, the liked ones first
// (ties in slot, turn and column order); a winning drop is always seen.
// Positions found lost are remembered. True when a win was found.
bool careful(Searcher& s, const Position& p, int dango, const int totals[5]) {
    if (++s.entered > s.cap) {
        s.over_cap = true;
        return false;
    }
    struct Child {
        Position position;
        int dango;
        int order;
        int chain;
        int totals[5];
        uint64_t hash;
    };
    constexpr int most_children = max_slots * 4 * (field_columns - 1);
    Child children[most_children];
    int n = 0;
    constexpr size_t table_size = 1024;
    int16_t table[table_size] = {};
    int left_before = 0;
    for (int i = 0; i < s.count; ++i) left_before += p.stock[i];
    for (int slot = 0; slot < s.count; ++slot) {
        if (p.stock[slot] == 0) continue;
        for (int k = 0; k < s.shape_count[slot]; ++k) {
            const Piece& piece = s.turned[slot][s.shapes[slot][k]];
            for (int column = 0; column <= field_columns - 2; ++column) {
                Child& child = children[n];
                child.position = p;
                int removed[5] = {};
                child.chain = quick_drop_by_colour(child.position.field, piece, column, removed);
                child.position.stock[slot] = static_cast<int8_t>(p.stock[slot] - 1);
                child.dango = dango + 4 - (removed[Red] + removed[Green] + removed[Blue] + removed[Magenta]);
                if (child.dango == 0 && left_before == 1) {
                    s.best_chain = child.chain;
                    return true;
                }
                if (left_before == 1 || in_drop_zone(child.position.field)) continue;
                // The piece's dango only move from the stock to the field.
                for (int c = Red; c <= Magenta; ++c) child.totals[c] = totals[c] - removed[c];
                if (stranded(child.totals)) continue;
                child.hash = quick_hash(child.position);
                // Two drops that leave the same position are one choice.
                size_t at = child.hash & (table_size - 1);
                bool twin = false;
                while (table[at] != 0 && !twin) {
                    const Child& other = children[table[at] - 1];
                    twin = other.hash == child.hash &&
                           std::memcmp(&other.position, &child.position, sizeof child.position) == 0;
                    at = (at + 1) & (table_size - 1);
                }
                if (twin || known_lost(s, child.position, child.hash)) continue;
                table[at] = static_cast<int16_t>(n + 1);
                child.order = dislike(child.position.field, child.dango);
                ++n;
            }
        }
    }
    int order[most_children];
    for (int i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order, order + n, [&](int a, int b) { return children[a].order < children[b].order; });
    for (int i = 0; i < n; ++i) {
        const Child& child = children[order[i]];
        if (careful(s, child.position, child.dango, child.totals)) {
            s.best_chain = std::max(s.best_chain, child.chain);
            return true;
        }
        if (s.over_cap) return false;
    }
    s.lost_hashes.insert(quick_hash(p));
    s.lost.insert(key_of(p, s.count));
    return false;
}

}  // namespace

bool grade_level(const ChallengeLevel& level, uint64_t position_cap, LevelGrade* out) {
    Searcher s;
    s.tray = level.tray;
    s.count = level.tray.count;
    s.cap = position_cap;
    if (s.count < 1 || s.count > max_slots) return false;
    int drops = 0;
    for (int i = 0; i < s.count; ++i) {
        Piece p = level.tray.pieces[i];
        if (p.stock < 1 || p.stock > 63) return false;
        drops += p.stock;
        for (int k = 0; k < 4; ++k) {
            s.turned[i][k] = p;
            bool dup = false;
            for (int j = 0; j < s.shape_count[i]; ++j) {
                dup = dup || std::memcmp(s.turned[i][s.shapes[i][j]].cells, p.cells, 4) == 0;
            }
            if (!dup) s.shapes[i][s.shape_count[i]++] = k;
            rotate_clockwise(p);
        }
        for (int8_t c : level.tray.pieces[i].cells) {
            if (c >= Red && c <= Magenta) ++s.colours[i][c];
        }
    }
    Position root;
    root.field = level.initial_field;
    settle_all(root.field);
    for (int i = 0; i < max_slots; ++i) {
        root.stock[i] = static_cast<int8_t>(i < s.count ? level.tray.pieces[i].stock : 0);
    }
    int totals[5] = {};
    for (int c = Red; c <= Magenta; ++c) {
        totals[c] = count_color(root.field, c);
        for (int i = 0; i < s.count; ++i) totals[c] += root.stock[i] * s.colours[i][c];
    }
    if (!careful(s, root, count_dango(root.field), totals)) return false;
    LevelGrade r;
    r.drops = drops;
    r.dango = count_dango(level.initial_field);
    r.pieces = s.count;
    r.positions = s.entered;
    r.measure = static_cast<int>(s.entered) - drops;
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
        if (!ok || !no_group(f) || first_filled_index(f) < drop_zone_cells) continue;
        Field check = f;
        int removed = 0;
        const int chain = quick_drop(check, p, c, &removed);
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

// Drops played the quick way: the piece is put straight onto its columns
// instead of falling a row per step, and after a removal only the columns
// that lost dango close up. Dango never overtake one another in a column and
// groups are only looked for once nothing falls, so the field and the chain
// come out exactly as from drop_piece and settle_step run until Settled (the
// tests compare the two). Only a cell that has just come to rest can belong
// to a new group: the field before the drop held none. Returns the chain and
// adds the dango removed to *removed.
int quick_drop(Field& f, const Piece& piece, int column, int* removed) {
    int by_colour[5] = {};
    const int chain = quick_drop_by_colour(f, piece, column, by_colour);
    *removed += by_colour[Red] + by_colour[Green] + by_colour[Blue] + by_colour[Magenta];
    return chain;
}

int quick_drop_by_colour(Field& f, const Piece& piece, int column, int removed[5]) {
    int fresh[field_cells];
    int fresh_count = 0;
    for (int half = 0; half < 2; ++half) {
        const int c = column + half;
        int r = 0;
        while (r < field_rows && f.cells[field_columns * r + c] == Empty) ++r;
        // The piece's bottom cell rests on the stack, its top cell above it;
        // a column already full to row 2 keeps them in rows 1 and 0.
        const int bottom = std::max(r - 1, 1);
        f.cells[field_columns * bottom + c] = piece.cells[2 + half];
        f.cells[field_columns * (bottom - 1) + c] = piece.cells[half];
        fresh[fresh_count++] = field_columns * bottom + c;
        fresh[fresh_count++] = field_columns * (bottom - 1) + c;
    }
    // A cell is seen in this pass when its mark equals the pass's number,
    // which spares clearing the marks every pass.
    static thread_local uint32_t marks[field_cells];
    static thread_local uint32_t pass = 0;
    int chain = 0;
    for (;;) {
        if (++pass == 0) {
            std::memset(marks, 0, sizeof marks);
            pass = 1;
        }
        int stack[field_cells], group[field_cells];
        int lowest_emptied[field_columns];
        for (int& v : lowest_emptied) v = -1;
        bool any = false;
        for (int k = 0; k < fresh_count; ++k) {
            const int start = fresh[k];
            if (f.cells[start] == Empty || marks[start] == pass) continue;
            const int8_t colour = f.cells[start];
            int top = 0, size = 0;
            stack[top++] = start;
            marks[start] = pass;
            while (top > 0) {
                const int i = stack[--top];
                group[size++] = i;
                const int r = i / field_columns, c = i % field_columns;
                const int next[4] = {r > 0 ? i - field_columns : -1, r < field_rows - 1 ? i + field_columns : -1,
                                     c > 0 ? i - 1 : -1, c < field_columns - 1 ? i + 1 : -1};
                for (int n : next) {
                    if (n >= 0 && marks[n] != pass && f.cells[n] == colour) {
                        marks[n] = pass;
                        stack[top++] = n;
                    }
                }
            }
            if (size < 4) continue;
            any = true;
            removed[colour] += size;
            for (int g = 0; g < size; ++g) {
                const int i = group[g];
                f.cells[i] = Empty;
                const int r = i / field_columns, c = i % field_columns;
                lowest_emptied[c] = std::max(lowest_emptied[c], r);
            }
        }
        if (!any) return chain;
        ++chain;
        // Close up the columns that lost dango; what moves is fresh.
        fresh_count = 0;
        for (int c = 0; c < field_columns; ++c) {
            if (lowest_emptied[c] < 0) continue;
            int to = lowest_emptied[c];
            for (int r = to; r >= 0; --r) {
                const int8_t v = f.cells[field_columns * r + c];
                if (v == Empty) continue;
                if (to != r) {
                    f.cells[field_columns * to + c] = v;
                    f.cells[field_columns * r + c] = Empty;
                    fresh[fresh_count++] = field_columns * to + c;
                }
                --to;
            }
        }
    }
}

}  // namespace solver

