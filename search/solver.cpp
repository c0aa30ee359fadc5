// The walkthrough solver. A position is a settled field and the stocks left;
// a move takes a piece in one of its four turns and drops it at one of the
// nine columns, and the game's own rules settle the field and judge it.
//
// The search runs in two stages. A beam search keeps, after each drop, the
// most promising positions (fewest dango, fewest dango short of a group of
// four, lowest columns, stocks used in proportion) and doubles its width
// each time it comes back empty. A beam that never had to drop a position
// has seen every reachable one, so its failure is already a proof. When the
// widest beam finds nothing, a depth-first search over every move settles
// the question, remembering the positions it has shown to be lost.
// All pruning is sound: a drop that ends the game lost is never followed, and
// a colour with one to three dango left in all (field and remaining stocks)
// can never be cleared, so such a position is lost.
#include "search/solver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "rules/pack.h"
#include "rules/field.h"
#include "rules/puzzle.h"
#include "search/generate.h"

namespace solver {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int max_slots = 8;
constexpr int max_stock = 63;  // six bits of a position key
constexpr int last_column = field_columns - 2;
// Beam widths tried in turn, doubling, before the exhaustive search.
constexpr size_t first_beam = 16;
constexpr size_t last_beam = 4096;
// Lost positions the exhaustive search remembers at most (about 150 MB).
constexpr size_t max_remembered = 2'000'000;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// ---- Positions ----------------------------------------------------------------

struct Position {
    Field field;  // settled, rows 0 and 1 empty
    int8_t stock[max_slots];
};

// A position packed into 378 bits: 21 cells of three bits per word for the
// 110 cells below the drop zone, then six bits per stock. Exact, so that the
// exhaustive search never mistakes one position for another.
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

// ---- The level as the search sees it -------------------------------------------

struct Tray {
    PieceSet pieces;  // as the level gives them
    int count = 0;
    Piece turned[max_slots][4];  // piece i after k clockwise turns
    int shapes[max_slots][4];    // the turns that give distinct cells
    int shape_count[max_slots] = {};
    int colours[max_slots][5] = {};  // dango of each colour in piece i
};

void build_tray(const ChallengeLevel& level, Tray& tray) {
    tray.pieces = level.tray;
    tray.count = level.tray.count;
    for (int i = 0; i < tray.count; ++i) {
        Piece p = level.tray.pieces[i];
        for (int k = 0; k < 4; ++k) {
            tray.turned[i][k] = p;
            bool seen = false;
            for (int j = 0; j < tray.shape_count[i]; ++j) {
                seen = seen || std::memcmp(tray.turned[i][tray.shapes[i][j]].cells, p.cells, 4) == 0;
            }
            if (!seen) tray.shapes[i][tray.shape_count[i]++] = k;
            rotate_clockwise(p);
        }
        for (int8_t c : level.tray.pieces[i].cells) ++tray.colours[i][c];
    }
}

// A move: tray slot, clockwise turns from the level's orientation, column.
struct Move {
    uint8_t slot, turn, column, chain;
};

// ---- Search bookkeeping ------------------------------------------------------------

struct Search {
    const Tray* tray = nullptr;
    uint64_t positions = 0;
    Clock::time_point start;
    Clock::time_point last_report;
    FILE* progress = nullptr;
    int level_number = 0;
    std::string stage;
    bool has_deadline = false;
    Clock::time_point deadline;
    bool out_of_time = false;

    void tick() {
        if ((positions & 0xFFF) != 0) return;
        const Clock::time_point now = Clock::now();
        if (has_deadline && now >= deadline) out_of_time = true;
        if (progress == nullptr) return;
        if (now - start >= std::chrono::seconds(1) && now - last_report >= std::chrono::seconds(1)) {
            last_report = now;
            std::fprintf(progress, "tamafuri-solve: level %d: %.1f s, %llu positions searched (%s)\n",
                         level_number, seconds_since(start),
                         static_cast<unsigned long long>(positions), stage.c_str());
            std::fflush(progress);
        }
    }
};

// Settles the field with the game's rule; returns the number of removal
// steps, the chain the puzzle screen would count.
int settle_field(Field& field) {
    int chain = 0;
    for (;;) {
        const SettleResult r = settle_step(field);
        if (r == Settled) return chain;
        if (r == Removed) ++chain;
    }
}

// Plays one move from `from` into `to`: end_test's verdict of the settled
// field (0 goes on, 1 won, 2 lost) and the chain of the drop.
int play_move(Search& s, const Position& from, int slot, int turn, int column, Position& to,
              int& chain) {
    const Tray& tray = *s.tray;
    PieceSet pieces = tray.pieces;
    for (int i = 0; i < tray.count; ++i) pieces.pieces[i].stock = from.stock[i];
    pieces.pieces[slot] = tray.turned[slot][turn];
    pieces.pieces[slot].stock = from.stock[slot];
    to.field = from.field;
    drop_piece(to.field, pieces.pieces[slot], column);
    chain = settle_field(to.field);
    std::memcpy(to.stock, from.stock, sizeof to.stock);
    to.stock[slot] = static_cast<int8_t>(pieces.pieces[slot].stock);
    ++s.positions;
    s.tick();
    return end_test(to.field, pieces);
}

// A colour with one to three dango left in all, on the field and in the
// stocks, can never form a group of four: the position cannot be won.
bool colour_stranded(const Tray& tray, const Position& p) {
    for (int c = Red; c <= Magenta; ++c) {
        int total = count_color(p.field, c);
        for (int i = 0; i < tray.count; ++i) total += p.stock[i] * tray.colours[i][c];
        if (total >= 1 && total <= 3) return true;
    }
    return false;
}

// Lower is more promising: dango left, dango short of a group of four, and
// tall columns, which leave less room to build.
int evaluate(const Tray& tray, const Position& p, int* threes = nullptr) {
    const int8_t* cells = p.field.cells;
    int dango = 0, shortfall = 0, height_cost = 0;
    int colour_short[5] = {};
    for (int c = 0; c < field_columns; ++c) {
        int r = 2;
        while (r < field_rows && cells[field_columns * r + c] == Empty) ++r;
        const int h = field_rows - r;
        dango += h;
        height_cost += h * h;
        if (h > 8) height_cost += 40 * (h - 8);
    }
    bool seen[field_cells] = {};
    int stack[field_cells];
    for (int n = drop_zone_cells; n < field_cells; ++n) {
        if (cells[n] == Empty || seen[n]) continue;
        const int8_t colour = cells[n];
        int top = 0, size = 0;
        stack[top++] = n;
        seen[n] = true;
        while (top > 0) {
            const int m = stack[--top];
            ++size;
            const int r = m / field_columns, c = m % field_columns;
            const int next[4] = {r > 2 ? m - field_columns : -1, r < field_rows - 1 ? m + field_columns : -1,
                                 c > 0 ? m - 1 : -1, c < field_columns - 1 ? m + 1 : -1};
            for (int q : next) {
                if (q >= 0 && !seen[q] && cells[q] == colour) {
                    seen[q] = true;
                    stack[top++] = q;
                }
            }
        }
        if (size == 3 && threes != nullptr) ++*threes;
        if (size < 4) {
            shortfall += 4 - size;
            colour_short[colour] += 4 - size;
        }
    }
    // Dango short of a group that the stocks left cannot make up for.
    int deficit = 0;
    for (int c = Red; c <= Magenta; ++c) {
        int supply = 0;
        for (int i = 0; i < tray.count; ++i) supply += p.stock[i] * tray.colours[i][c];
        if (colour_short[c] > supply) deficit += colour_short[c] - supply;
    }
    // Stocks used out of proportion to the tray leave an awkward mix of
    // pieces for the end, when the last drops must empty the field.
    int full = 0, left = 0;
    for (int i = 0; i < tray.count; ++i) {
        full += tray.pieces.pieces[i].stock;
        left += p.stock[i];
    }
    int imbalance = 0;
    for (int i = 0; i < tray.count; ++i) {
        imbalance += std::abs(p.stock[i] * full - tray.pieces.pieces[i].stock * left);
    }
    if (full > 0) imbalance = imbalance * 4 / full;
    return 8 * dango + 6 * shortfall + height_cost + 20 * deficit + 40 * imbalance;
}

// ---- Beam search -------------------------------------------------------------------

struct BeamNode {
    Position position;
    uint32_t parent;
    Move move;
    int16_t best_chain;
    int32_t score;
};

struct BeamResult {
    bool won = false;
    // No layer had to be cut down to the width: every reachable position was
    // kept, so a beam without a win proves that there is none.
    bool complete = true;
    std::vector<Move> moves;
    int best_chain = 0;
};

// One beam of `width` positions per drop. chain_weight > 0 favours positions
// whose sequence already holds a long chain; noise > 0 shuffles near-equal
// positions so that repeated runs try different lines.
BeamResult beam_search(Search& s, const Position& root, int root_chain, size_t width,
                       int chain_weight, int build_weight, int noise, uint32_t seed) {
    const Tray& tray = *s.tray;
    BeamResult result;
    std::mt19937 random(seed);
    std::vector<std::vector<BeamNode>> layers(1);
    layers[0].push_back({root, 0, {}, static_cast<int16_t>(root_chain), 0});
    if (colour_stranded(tray, root)) return result;

    std::vector<BeamNode> children;
    std::unordered_map<Key, uint32_t, KeyHash> index;
    uint32_t best_win_parent = 0;
    Move best_win_move{};
    for (;;) {
        const std::vector<BeamNode>& layer = layers.back();
        children.clear();
        index.clear();
        index.reserve(layer.size() * 64);
        for (uint32_t parent = 0; parent < layer.size(); ++parent) {
            const BeamNode& node = layer[parent];
            for (int slot = 0; slot < tray.count; ++slot) {
                if (node.position.stock[slot] == 0) continue;
                for (int t = 0; t < tray.shape_count[slot]; ++t) {
                    const int turn = tray.shapes[slot][t];
                    for (int column = 0; column <= last_column; ++column) {
                        BeamNode child;
                        int chain = 0;
                        const int verdict = play_move(s, node.position, slot, turn, column, child.position, chain);
                        if (s.out_of_time) return BeamResult{false, false, {}, 0};
                        const Move move{static_cast<uint8_t>(slot), static_cast<uint8_t>(turn),
                                        static_cast<uint8_t>(column), static_cast<uint8_t>(chain)};
                        const int best = std::max<int>(node.best_chain, chain);
                        if (verdict == 2) continue;
                        if (verdict == 1) {
                            if (!result.won || best > result.best_chain) {
                                result.won = true;
                                result.best_chain = best;
                                best_win_parent = parent;
                                best_win_move = move;
                            }
                            if (chain_weight == 0) goto finished;
                            continue;
                        }
                        if (colour_stranded(tray, child.position)) continue;
                        child.parent = parent;
                        child.move = move;
                        child.best_chain = static_cast<int16_t>(best);
                        const Key key = key_of(child.position, tray.count);
                        auto [it, fresh] = index.emplace(key, static_cast<uint32_t>(children.size()));
                        if (!fresh) {
                            BeamNode& kept = children[it->second];
                            if (kept.best_chain < child.best_chain) {
                                kept.parent = parent;
                                kept.move = move;
                                kept.best_chain = child.best_chain;
                            }
                            continue;
                        }
                        int threes = 0;
                        child.score = evaluate(tray, child.position, &threes) - chain_weight * best -
                                      build_weight * threes;
                        if (noise > 0) child.score += static_cast<int>(random() % static_cast<uint32_t>(noise));
                        children.push_back(child);
                    }
                }
            }
        }
        if (result.won || children.empty()) break;
        if (children.size() > width) {
            result.complete = false;
            std::nth_element(children.begin(), children.begin() + static_cast<std::ptrdiff_t>(width),
                             children.end(),
                             [](const BeamNode& a, const BeamNode& b) { return a.score < b.score; });
            children.resize(width);
        }
        layers.push_back(children);
    }
finished:
    if (!result.won) return result;
    result.moves.push_back(best_win_move);
    uint32_t at = best_win_parent;
    for (size_t l = layers.size() - 1; l > 0; --l) {
        const BeamNode& node = layers[l][at];
        result.moves.push_back(node.move);
        at = node.parent;
    }
    std::reverse(result.moves.begin(), result.moves.end());
    return result;
}

// ---- Exhaustive search ------------------------------------------------------------------

struct Exhaustive {
    Search* s;
    std::unordered_set<Key, KeyHash> lost;  // positions shown to have no win
    std::vector<Move> path;
};

struct Child {
    Position position;
    Move move;
    int score;
};

bool depth_first(Exhaustive& e, const Position& p) {
    const Tray& tray = *e.s->tray;
    const Key key = key_of(p, tray.count);
    if (e.lost.count(key) != 0 || colour_stranded(tray, p)) return false;
    std::vector<Child> children;
    std::unordered_set<Key, KeyHash> siblings;
    for (int slot = 0; slot < tray.count; ++slot) {
        if (p.stock[slot] == 0) continue;
        for (int t = 0; t < tray.shape_count[slot]; ++t) {
            const int turn = tray.shapes[slot][t];
            for (int column = 0; column <= last_column; ++column) {
                Child child;
                int chain = 0;
                const int verdict = play_move(*e.s, p, slot, turn, column, child.position, chain);
                child.move = {static_cast<uint8_t>(slot), static_cast<uint8_t>(turn),
                              static_cast<uint8_t>(column), static_cast<uint8_t>(chain)};
                if (verdict == 1) {
                    e.path.push_back(child.move);
                    return true;
                }
                if (verdict == 2 || colour_stranded(tray, child.position)) continue;
                const Key child_key = key_of(child.position, tray.count);
                if (e.lost.count(child_key) != 0 || !siblings.insert(child_key).second) continue;
                child.score = evaluate(tray, child.position);
                children.push_back(child);
            }
        }
    }
    std::sort(children.begin(), children.end(),
              [](const Child& a, const Child& b) { return a.score < b.score; });
    for (const Child& child : children) {
        e.path.push_back(child.move);
        if (depth_first(e, child.position)) return true;
        e.path.pop_back();
    }
    // Forgetting lost positions costs time, never correctness: past this
    // many the table starts afresh instead of taking all memory.
    if (e.lost.size() >= max_remembered) e.lost.clear();
    e.lost.insert(key);
    return false;
}

// ---- Turning moves into a player's drops ---------------------------------------------

// The Up presses that turn `current` into `target`, 0..3, or -1 when no
// number of turns does.
int turns_between(Piece current, const Piece& target) {
    for (int k = 0; k < 4; ++k) {
        if (std::memcmp(current.cells, target.cells, 4) == 0) return k;
        rotate_clockwise(current);
    }
    return -1;
}

std::vector<Drop> to_drops(const Tray& tray, const std::vector<Move>& moves) {
    std::vector<Drop> drops;
    Piece current[max_slots];
    for (int i = 0; i < tray.count; ++i) current[i] = tray.pieces.pieces[i];
    for (const Move& m : moves) {
        const Piece& target = tray.turned[m.slot][m.turn];
        const int turns = turns_between(current[m.slot], target);
        std::memcpy(current[m.slot].cells, target.cells, 4);
        drops.push_back({m.slot, turns, m.column, m.chain});
    }
    return drops;
}

// Plays drops the way the puzzle screen does, filling in their chains.
int play_through(const ChallengeLevel& level, std::vector<Drop>& drops, int* best_chain) {
    Field field = level.initial_field;
    PieceSet pieces = level.tray;
    int best = settle_field(field);
    int end = end_test(field, pieces);
    for (size_t i = 0; i < drops.size(); ++i) {
        Drop& d = drops[i];
        if (end != 0) return -1;
        if (d.slot < 0 || d.slot >= pieces.count || d.column < 0 || d.column > last_column ||
            d.turns < 0) {
            return -1;
        }
        Piece& piece = pieces.pieces[d.slot];
        if (piece.stock == 0) return -1;
        for (int k = 0; k < d.turns; ++k) rotate_clockwise(piece);
        drop_piece(field, piece, d.column);
        d.chain = settle_field(field);
        best = std::max(best, d.chain);
        end = end_test(field, pieces);
    }
    if (best_chain != nullptr) *best_chain = best;
    return end;
}

const char* check_level(const ChallengeLevel& level) {
    if (level.tray.count < 1 || level.tray.count > max_slots) return "the tray holds 1 to 8 pieces";
    for (int i = 0; i < level.tray.count; ++i) {
        const Piece& p = level.tray.pieces[i];
        if (p.stock < 0 || p.stock > max_stock) return "every stock must be 0 to 63";
        for (int8_t c : p.cells) {
            if (c < Red || c > Magenta) return "every piece cell must hold a dango";
        }
    }
    for (int8_t c : level.initial_field.cells) {
        if (c < Empty || c > Magenta) return "every field cell must be empty or a dango";
    }
    return nullptr;
}

}  // namespace

int replay(const ChallengeLevel& level, const std::vector<Drop>& drops, int* best_chain) {
    std::vector<Drop> copy = drops;
    return play_through(level, copy, best_chain);
}

Solution solve_level(const ChallengeLevel& level, const Options& options) {
    Solution solution;
    const Clock::time_point start = Clock::now();
    if (const char* problem = check_level(level)) {
        solution.message = problem;
        return solution;
    }
    Tray tray;
    build_tray(level, tray);
    Search s;
    s.tray = &tray;
    s.start = start;
    s.last_report = start;
    s.progress = options.progress;
    s.level_number = options.level_number;

    // The puzzle screen settles the field it is given before reading a key.
    Position root;
    root.field = level.initial_field;
    solution.opening_chain = settle_field(root.field);
    for (int i = 0; i < max_slots; ++i) {
        root.stock[i] = static_cast<int8_t>(i < tray.count ? level.tray.pieces[i].stock : 0);
    }
    const int opening_end = end_test(root.field, level.tray);
    solution.best_chain = solution.opening_chain;
    if (opening_end != 0) {
        solution.verdict = opening_end == 1 ? Verdict::Winnable : Verdict::Unwinnable;
        solution.seconds = seconds_since(start);
        return solution;
    }

    bool won = false, settled = false;
    std::vector<Move> moves;
    if (!options.exhaustive_only) {
        for (size_t width = first_beam; width <= last_beam && !won && !settled; width *= 2) {
            s.stage = "beam of " + std::to_string(width);
            BeamResult r = beam_search(s, root, solution.opening_chain, width, 0, 0, 0, 1);
            won = r.won;
            settled = r.complete;
            moves = r.moves;
        }
    }
    if (!won && !settled) {
        s.stage = "exhaustive search";
        Exhaustive e{&s, {}, {}};
        won = depth_first(e, root);
        moves = e.path;
    }
    if (won && options.best_chain_seconds > 0) {
        s.stage = "looking for a longer chain";
        s.has_deadline = true;
        s.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(options.best_chain_seconds));
        std::vector<Drop> drops = to_drops(tray, moves);
        int best = 0;
        play_through(level, drops, &best);
        // Rounds of noisy beams that favour a long chain so far and groups of
        // three waiting to fire, each round with other weights and widths.
        static constexpr size_t widths[] = {64, 256, 1024};
        static constexpr int chain_weights[] = {20, 50, 100, 300};
        static constexpr int build_weights[] = {0, 30};
        for (uint32_t round = 0; !s.out_of_time; ++round) {
            BeamResult r = beam_search(s, root, solution.opening_chain, widths[round % 3],
                                       chain_weights[round % 4], build_weights[(round / 4) % 2], 40,
                                       round + 7);
            if (r.won && r.best_chain > best) {
                best = r.best_chain;
                moves = r.moves;
            }
        }
    }
    solution.positions = s.positions;
    if (!won) {
        solution.verdict = Verdict::Unwinnable;
        solution.seconds = seconds_since(start);
        return solution;
    }
    solution.drops = to_drops(tray, moves);
    if (play_through(level, solution.drops, &solution.best_chain) != 1) {
        // Cannot happen while the search plays by the same rules.
        solution.verdict = Verdict::Invalid;
        solution.message = "the sequence found does not win when replayed";
        solution.drops.clear();
    } else {
        solution.verdict = Verdict::Winnable;
    }
    solution.seconds = seconds_since(start);
    return solution;
}

// ---- Command line -------------------------------------------------------------------------

namespace {

void print_usage(FILE* f) {
    std::fprintf(f,
                 "Usage: tamafuri-solve [OPTION]... [LEVEL]...\n"
                 "  or:  tamafuri-solve --hint LEVEL\n"
                 "  or:  tamafuri-solve --watch LEVEL [--pace=MS]\n"
                 "  or:  tamafuri-solve --generate [--seed=N] [--difficulty=D] [--name=TEXT]\n"
                 "  or:  tamafuri-solve --generate --daily[=YYYY-MM-DD]\n"
                 "  or:  tamafuri-solve --check FILE | --validate FILE | --export\n"
                 "Finds a winning sequence of drops for challenge levels 1 to 8 (all eight\n"
                 "when no LEVEL is given), or proves by exhaustive search that none exists.\n"
                 "With --pack or --daily the levels are a pack's instead.\n"
                 "\n"
                 "  --best-chain SECONDS  after the first win, keep looking this long for a\n"
                 "                        sequence with a longer best chain\n"
                 "  --exhaustive          skip the beam search; search every move in depth\n"
                 "  --hint LEVEL          print only the first drop of the level, as a nudge\n"
                 "  --watch LEVEL         play the level in the game window and watch the\n"
                 "                        solution played out, from a game folder (the\n"
                 "                        working directory: its settings and sounds); your\n"
                 "                        own key, button or click, or closing the window,\n"
                 "                        stops it; nothing is saved\n"
                 "  --pace MS             with --watch, milliseconds between key presses,\n"
                 "                        0 to 10000 (default 333)\n"
                 "  --pack FILE           the levels of the pack FILE\n"
                 "  --daily[=YYYY-MM-DD]  the levels of the daily pack of that day (UTC;\n"
                 "                        today when no date is given)\n"
                 "  --generate            write a new pack of eight proven levels, easiest\n"
                 "                        first, to standard output\n"
                 "  --seed N              with --generate: the seed, 0 to 2^64-1 (the same\n"
                 "                        seed gives the same pack); default: from the clock\n"
                 "  --difficulty D        with --generate: easy, normal (default) or hard\n"
                 "  --name TEXT           with --generate: the pack's name\n"
                 "  --check FILE          prove every level of the pack FILE winnable\n"
                 "  --validate FILE       only read the pack FILE and report what is wrong\n"
                 "  --export              write the eight challenge levels as a pack\n"
                 "  -h, --help            show this help and exit\n"
                 "\n"
                 "Each drop reads: take the piece in tray slot S (0 at the top), press Up T\n"
                 "times (clockwise turns, counted from the way the piece is turned at that\n"
                 "moment: a piece keeps its turns between drops), move it to column C (0 at\n"
                 "the left, the column of its left half, 0 to 8) and drop it.\n"
                 "\n"
                 "Exit status: 0 every level asked was solved (with --watch: the show\n"
                 "ended; with --check: every level can be won), 1 a level cannot be won,\n"
                 "2 bad arguments or a malformed pack (FILE:LINE: what is wrong), 3 a level\n"
                 "that cannot be searched or a pack that cannot be made, 4 no window could\n"
                 "be opened.\n");
}

bool parse_number(const char* text, double* value) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return *end == '\0' && std::isfinite(*value);
}

int bad_arguments(FILE* err, const std::string& message) {
    std::fprintf(err, "tamafuri-solve: %s\nTry 'tamafuri-solve --help' for more information.\n",
                 message.c_str());
    return 2;
}

// "take slot S, Up once, drop at column C  -> chain N" and the line's end.
void print_drop(FILE* out, const Drop& d) {
    static const char* const turn_words[4] = {"no turn", "Up once", "Up twice", "Up 3 times"};
    std::fprintf(out, "take slot %d, %s, drop at column %d", d.slot, turn_words[d.turns & 3], d.column);
    if (d.chain > 0) std::fprintf(out, "  -> chain %d", d.chain);
    std::fprintf(out, "\n");
}

// Says why a level has no drops to show; true when it has.
bool has_drops(FILE* out, int number, const Solution& sol) {
    switch (sol.verdict) {
        case Verdict::Invalid:
            std::fprintf(out, "Level %d: cannot be searched: %s\n", number, sol.message);
            return false;
        case Verdict::Unwinnable:
            std::fprintf(out, "Level %d: cannot be won (every line searched: %llu positions in %.2f s)\n",
                         number, static_cast<unsigned long long>(sol.positions), sol.seconds);
            return false;
        case Verdict::Winnable:
            break;
    }
    return true;
}

int status_of(const Solution& sol) {
    switch (sol.verdict) {
        case Verdict::Invalid: return 3;
        case Verdict::Unwinnable: return 1;
        case Verdict::Winnable: break;
    }
    return 0;
}

void print_solution(FILE* out, int number, const Solution& sol) {
    const unsigned long long positions = sol.positions;
    if (!has_drops(out, number, sol)) return;
    const size_t n = sol.drops.size();
    std::fprintf(out, "Level %d: can be won in %zu drop%s, best chain %d\n", number, n,
                 n == 1 ? "" : "s", sol.best_chain);
    if (sol.opening_chain > 0) {
        std::fprintf(out, "  the field settles first with a chain of %d\n", sol.opening_chain);
    }
    for (size_t i = 0; i < n; ++i) {
        std::fprintf(out, "  %2zu. ", i + 1);
        print_drop(out, sol.drops[i]);
    }
    std::fprintf(out, "  (%llu positions searched in %.2f s)\n", positions, sol.seconds);
}

}  // namespace

namespace {

// True when `arg` is the option `name`, given alone ("--name VALUE") or with
// its value ("--name=VALUE"); *value then points at the value, or is nullptr
// when the command line ends before it.
bool is_option(const std::string& arg, const char* name, int argc, const char* const* argv, int& i,
               const char** value) {
    const size_t n = std::strlen(name);
    if (arg == name) {
        *value = i + 1 < argc ? argv[++i] : nullptr;
        return true;
    }
    if (arg.compare(0, n, name) == 0 && arg.size() > n && arg[n] == '=') {
        *value = argv[i] + n + 1;
        return true;
    }
    return false;
}

// 1 to 8 for the text of a level number, otherwise 0.
int level_number_of(const char* text) {
    if (text == nullptr || text[0] < '1' || text[0] > '8' || text[1] != '\0') return 0;
    return text[0] - '0';
}

constexpr int default_pace_ms = 333;
// Positions --check lets the careful player enter to grade a level.
constexpr uint64_t check_grade_cap = 2000;
constexpr int max_pace_ms = 10000;

// 0 to 10000 for the text of a pace in whole milliseconds, otherwise -1.
int pace_of(const char* text) {
    if (text == nullptr || *text == '\0' || std::strlen(text) > 5) return -1;
    int ms = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return -1;
        ms = ms * 10 + (*c - '0');
    }
    return ms <= max_pace_ms ? ms : -1;
}

}  // namespace

namespace {

// The levels a command works on: the challenge series, a pack file or a
// day's pack.
struct Table {
    const ChallengeLevel* levels = nullptr;
    int count = 0;
    const char* what = "levels are 1 to 8";  // said of a level number out of range
    Pack pack;                               // the pack read or made
    std::string range;
};

// "YYYY-MM-DD" of a real date from 2000 to 9999, or false.
bool parse_date(const char* text, int* year, int* month, int* day) {
    if (text == nullptr || std::strlen(text) != 10 || text[4] != '-' || text[7] != '-') return false;
    int v[3] = {};
    const int at[3][2] = {{0, 4}, {5, 2}, {8, 2}};
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < at[k][1]; ++i) {
            const char c = text[at[k][0] + i];
            if (c < '0' || c > '9') return false;
            v[k] = v[k] * 10 + (c - '0');
        }
    }
    static const int days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (v[0] % 4 == 0 && v[0] % 100 != 0) || v[0] % 400 == 0;
    if (v[0] < 2000 || v[1] < 1 || v[1] > 12 || v[2] < 1) return false;
    if (v[2] > days[v[1] - 1] || (v[1] == 2 && v[2] == 29 && !leap)) return false;
    *year = v[0];
    *month = v[1];
    *day = v[2];
    return true;
}

// Today's date in UTC, "YYYY-MM-DD".
std::string today_utc() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return buf;
}

// A whole number 0 to 2^64 - 1 in decimal, or false.
bool parse_seed(const char* text, uint64_t* seed) {
    if (text == nullptr || *text == '\0' || std::strlen(text) > 20) return false;
    uint64_t v = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(*c - '0');
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    *seed = v;
    return true;
}

const char* const difficulty_words[3] = {"easy", "normal", "hard"};

// Makes the pack of the day (year, month, day): normal difficulty, named
// "Daily YYYY-MM-DD".
bool daily_pack(const std::string& date, Pack* pack, std::vector<GeneratedLevel>* levels) {
    int y = 0, m = 0, d = 0;
    if (!parse_date(date.c_str(), &y, &m, &d)) return false;
    const std::string name = "Daily " + date;
    return generate_pack(daily_seed(y, m, d), PackDifficulty::Normal, name.c_str(), pack, levels);
}

int print_pack(FILE* out, const Pack& pack, const std::vector<GeneratedLevel>& levels, const std::string& made_by) {
    std::string comments[pack_max_levels];
    for (size_t i = 0; i < levels.size() && i < pack_max_levels; ++i) comments[i] = grade_comment(levels[i].grade);
    const std::string text = format_pack(pack, comments, made_by.c_str());
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
    return std::ferror(out) ? 3 : 0;
}

// --check: every level proven, or the first one that cannot be won named.
int check_pack(FILE* out, FILE* err, const char* path, Options options) {
    Pack pack;
    PackError e;
    if (read_pack_file(path, &pack, &e) != 0) {
        if (e.line > 0) {
            std::fprintf(err, "%s:%d: %s\n", path, e.line, e.message);
        } else {
            std::fprintf(err, "%s: %s\n", path, e.message);
        }
        return 2;
    }
    std::fprintf(out, "%s: \"%s\", %d level%s\n", path, pack.name, pack.level_count,
                 pack.level_count == 1 ? "" : "s");
    int status = 0;
    for (int n = 1; n <= pack.level_count; ++n) {
        options.level_number = n;
        const Solution sol = solve_level(pack.levels[n - 1], options);
        if (sol.verdict != Verdict::Winnable) {
            has_drops(out, n, sol);
            std::fprintf(err, "%s: level %d cannot be %s\n", path, n,
                         sol.verdict == Verdict::Unwinnable ? "won" : "searched");
            std::fflush(out);
            status = sol.verdict == Verdict::Unwinnable ? 1 : 3;
            break;
        }
        int best = 0;
        if (replay(pack.levels[n - 1], sol.drops, &best) != 1) {
            std::fprintf(err, "%s: level %d: the solver's drops do not win when replayed\n", path, n);
            return 3;
        }
        LevelGrade g;
        const size_t drops = sol.drops.size();
        std::fprintf(out, "Level %d: can be won in %zu drop%s, best chain %d; ", n, drops, drops == 1 ? "" : "s",
                     best);
        if (grade_level(pack.levels[n - 1], check_grade_cap, &g)) {
            std::fprintf(out, "difficulty %d%s\n", g.measure, is_trivial(g) ? " (trivial)" : "");
        } else {
            std::fprintf(out, "difficulty over %llu\n", static_cast<unsigned long long>(check_grade_cap));
        }
        std::fflush(out);
    }
    if (status == 0) std::fprintf(out, "%s: every level can be won\n", path);
    return status;
}

}  // namespace

int solver_main(int argc, const char* const* argv, const ChallengeLevel* levels, FILE* out,
                FILE* err) {
    Options options;
    options.progress = err;
    std::vector<int> asked;
    std::vector<std::string> asked_text;
    int hint_level = 0, watch_level = 0, pace_ms = -1;
    const char* pack_path = nullptr;
    const char* check_path = nullptr;
    const char* validate_path = nullptr;
    const char* seed_text = nullptr;
    const char* difficulty_text = nullptr;
    const char* name_text = nullptr;
    bool generate = false, export_levels = false, daily = false;
    std::string daily_date;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = nullptr;
        if (arg == "-h" || arg == "--help") {
            print_usage(out);
            return 0;
        }
        if (arg == "--exhaustive") {
            options.exhaustive_only = true;
        } else if (arg == "--generate") {
            generate = true;
        } else if (arg == "--export") {
            export_levels = true;
        } else if (arg == "--daily") {
            daily = true;
            daily_date = today_utc();
        } else if (arg.compare(0, 8, "--daily=") == 0) {
            daily = true;
            daily_date = arg.substr(8);
            int y, m, d;
            if (!parse_date(daily_date.c_str(), &y, &m, &d)) {
                return bad_arguments(err, "--daily: not a date from 2000-01-01 on, as YYYY-MM-DD: '" + daily_date + "'");
            }
        } else if (is_option(arg, "--pack", argc, argv, i, &value)) {
            if (value == nullptr || *value == '\0') return bad_arguments(err, "--pack needs a pack file");
            pack_path = value;
        } else if (is_option(arg, "--check", argc, argv, i, &value)) {
            if (value == nullptr || *value == '\0') return bad_arguments(err, "--check needs a pack file");
            check_path = value;
        } else if (is_option(arg, "--validate", argc, argv, i, &value)) {
            if (value == nullptr || *value == '\0') return bad_arguments(err, "--validate needs a pack file");
            validate_path = value;
        } else if (is_option(arg, "--seed", argc, argv, i, &value)) {
            uint64_t seed = 0;
            if (!parse_seed(value, &seed)) {
                return bad_arguments(err, std::string("--seed: not a whole number from 0 to 18446744073709551615: '") +
                                              (value != nullptr ? value : "") + "'");
            }
            seed_text = value;
        } else if (is_option(arg, "--difficulty", argc, argv, i, &value)) {
            if (value == nullptr ||
                (std::strcmp(value, "easy") != 0 && std::strcmp(value, "normal") != 0 && std::strcmp(value, "hard") != 0)) {
                return bad_arguments(err, std::string("--difficulty: easy, normal or hard, not '") +
                                              (value != nullptr ? value : "") + "'");
            }
            difficulty_text = value;
        } else if (is_option(arg, "--name", argc, argv, i, &value)) {
            const size_t n = value != nullptr ? std::strlen(value) : 0;
            bool printable = n > 0 && n <= pack_name_max && value[0] != ' ';
            for (size_t k = 0; k < n; ++k) printable = printable && value[k] >= 0x20 && value[k] <= 0x7E;
            if (!printable || value[n - 1] == ' ') {
                return bad_arguments(err, "--name: 1 to 40 printable ASCII characters, not starting or ending with a space");
            }
            name_text = value;
        } else if (is_option(arg, "--best-chain", argc, argv, i, &value)) {
            if (value == nullptr) return bad_arguments(err, "--best-chain needs a number of seconds");
            double seconds = 0;
            if (!parse_number(value, &seconds) || seconds < 0 || seconds > 1e6) {
                return bad_arguments(err, std::string("--best-chain: not a number of seconds: '") + value + "'");
            }
            options.best_chain_seconds = seconds;
        } else if (is_option(arg, "--hint", argc, argv, i, &value) ||
                   is_option(arg, "--watch", argc, argv, i, &value)) {
            const bool hint = arg.compare(0, 6, "--hint") == 0;
            const char* name = hint ? "--hint" : "--watch";
            if (value == nullptr) return bad_arguments(err, std::string(name) + " needs a level, 1 to 8");
            const int number = level_number_of(value);
            if (number == 0) {
                return bad_arguments(err, std::string(name) + ": no level '" + value + "': levels are 1 to 8");
            }
            (hint ? hint_level : watch_level) = number;
        } else if (is_option(arg, "--pace", argc, argv, i, &value)) {
            if (value == nullptr) return bad_arguments(err, "--pace needs a number of milliseconds");
            pace_ms = pace_of(value);
            if (pace_ms < 0) {
                return bad_arguments(err, std::string("--pace: not a number of milliseconds from 0 to 10000: '") +
                                              value + "'");
            }
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return bad_arguments(err, "unknown option '" + arg + "'");
        } else {
            const int number = level_number_of(argv[i]);
            if (number == 0) return bad_arguments(err, "no level '" + arg + "': levels are 1 to 8");
            asked.push_back(number);
        }
    }
    if (hint_level != 0 && watch_level != 0) return bad_arguments(err, "--hint and --watch exclude each other");
    if ((hint_level != 0 || watch_level != 0) && !asked.empty()) {
        return bad_arguments(err, std::string(hint_level != 0 ? "--hint" : "--watch") +
                                      " takes one level: no other levels besides");
    }
    if (pace_ms >= 0 && watch_level == 0) return bad_arguments(err, "--pace goes with --watch");

    // The pack commands: one at a time, and none with the solver's own.
    const int pack_modes = generate + export_levels + (check_path != nullptr) + (validate_path != nullptr);
    if (pack_modes > 1) return bad_arguments(err, "--generate, --export, --check and --validate exclude each other");
    if (pack_modes == 1 && (hint_level != 0 || watch_level != 0 || !asked.empty())) {
        return bad_arguments(err, "levels, --hint and --watch do not go with --generate, --export, --check or --validate");
    }
    if (pack_path != nullptr && daily) return bad_arguments(err, "--pack and --daily exclude each other");
    if ((pack_path != nullptr || daily) && pack_modes == 1 && !(generate && daily)) {
        return bad_arguments(err, std::string(pack_path != nullptr ? "--pack" : "--daily") +
                                      " goes with --hint, --watch, levels, or (--daily) --generate");
    }
    if ((seed_text != nullptr || difficulty_text != nullptr || name_text != nullptr) && !generate) {
        return bad_arguments(err, "--seed, --difficulty and --name go with --generate");
    }
    if (daily && (seed_text != nullptr || difficulty_text != nullptr)) {
        return bad_arguments(err, "the daily pack has its own seed and difficulty: no --seed or --difficulty");
    }

    if (export_levels) {
        Pack pack{};
        std::snprintf(pack.name, sizeof pack.name, "Challenge Series");
        pack.level_count = pack_max_levels;
        for (int n = 0; n < pack_max_levels; ++n) pack.levels[n] = levels[n];
        std::string comments[pack_max_levels];
        for (int n = 0; n < pack_max_levels; ++n) comments[n] = "# the challenge series' level " + std::to_string(n + 1) + "\n";
        const std::string text = format_pack(pack, comments, "# the eight levels of the challenge series");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fflush(out);
        return std::ferror(out) ? 3 : 0;
    }
    if (validate_path != nullptr) {
        Pack pack;
        PackError e;
        if (read_pack_file(validate_path, &pack, &e) == 0) return 0;
        if (e.line > 0) {
            std::fprintf(err, "%s:%d: %s\n", validate_path, e.line, e.message);
        } else {
            std::fprintf(err, "%s: %s\n", validate_path, e.message);
        }
        return 2;
    }
    if (check_path != nullptr) return check_pack(out, err, check_path, options);
    if (generate) {
        Pack pack;
        std::vector<GeneratedLevel> made;
        std::string made_by;
        bool ok = false;
        if (daily) {
            ok = daily_pack(daily_date, &pack, &made);
            made_by = "# the daily pack of " + daily_date + " (UTC): tamafuri-solve --generate --daily=" + daily_date;
            if (ok && name_text != nullptr) std::snprintf(pack.name, sizeof pack.name, "%s", name_text);
        } else {
            uint64_t seed = 0;
            if (seed_text != nullptr) {
                parse_seed(seed_text, &seed);
            } else {
                seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
            }
            int d = 1;
            for (int k = 0; k < 3; ++k) {
                if (difficulty_text != nullptr && std::strcmp(difficulty_text, difficulty_words[k]) == 0) d = k;
            }
            char name[pack_name_max + 1];
            if (name_text != nullptr) {
                std::snprintf(name, sizeof name, "%s", name_text);
            } else {
                std::snprintf(name, sizeof name, "Seed %llu, %s", static_cast<unsigned long long>(seed),
                              difficulty_words[d]);
            }
            ok = generate_pack(seed, static_cast<PackDifficulty>(d), name, &pack, &made);
            made_by = "# made by tamafuri-solve --generate --seed=" + std::to_string(seed) +
                      " --difficulty=" + difficulty_words[d];
        }
        if (!ok) {
            std::fprintf(err, "tamafuri-solve: could not make a pack of eight levels\n");
            return 3;
        }
        return print_pack(out, pack, made, made_by);
    }

    // The levels to solve, hint at or watch: the challenge series, a pack
    // file or a day's pack.
    Table table;
    table.levels = levels;
    table.count = 8;
    if (pack_path != nullptr) {
        PackError e;
        if (read_pack_file(pack_path, &table.pack, &e) != 0) {
            if (e.line > 0) {
                std::fprintf(err, "%s:%d: %s\n", pack_path, e.line, e.message);
            } else {
                std::fprintf(err, "%s: %s\n", pack_path, e.message);
            }
            return 2;
        }
    } else if (daily) {
        std::vector<GeneratedLevel> made;
        if (!daily_pack(daily_date, &table.pack, &made)) {
            std::fprintf(err, "tamafuri-solve: could not make the daily pack of %s\n", daily_date.c_str());
            return 3;
        }
    }
    if (pack_path != nullptr || daily) {
        table.levels = table.pack.levels;
        table.count = table.pack.level_count;
        table.range = "the pack's levels are 1 to " + std::to_string(table.count);
        table.what = table.range.c_str();
    }
    for (int number : {hint_level, watch_level}) {
        if (number > table.count) {
            return bad_arguments(err, std::string(hint_level != 0 ? "--hint" : "--watch") + ": no level '" +
                                          std::to_string(number) + "': " + table.what);
        }
    }
    for (int number : asked) {
        if (number > table.count) return bad_arguments(err, "no level '" + std::to_string(number) + "': " + table.what);
    }

    if (watch_level != 0) {
        // The search comes first, before any window: the show starts as soon
        // as the window is there.
        options.level_number = watch_level;
        const Solution sol = solve_level(table.levels[watch_level - 1], options);
        if (!has_drops(err, watch_level, sol)) return status_of(sol);
        const std::vector<int> presses = drop_presses(sol.drops);
        if (watch_in_window(table.levels[watch_level - 1], presses, pace_ms < 0 ? default_pace_ms : pace_ms) != 0) {
            return 4;
        }
        return 0;
    }
    if (hint_level != 0) {
        options.level_number = hint_level;
        const Solution sol = solve_level(table.levels[hint_level - 1], options);
        if (!has_drops(out, hint_level, sol)) return status_of(sol);
        if (sol.drops.empty()) {
            std::fprintf(out, "Level %d: won as it stands, without a drop\n", hint_level);
        } else {
            std::fprintf(out, "Level %d, first drop: ", hint_level);
            print_drop(out, sol.drops[0]);
        }
        return 0;
    }

    if (asked.empty()) {
        for (int n = 1; n <= table.count; ++n) asked.push_back(n);
    }

    std::fprintf(out,
                 "Slots count from 0 at the top of the tray, columns from 0 at the left (the\n"
                 "column of the piece's left half). Up turns the piece clockwise, counted\n"
                 "from the way it is turned at that moment: a piece keeps its turns.\n\n");
    int status = 0;
    for (int number : asked) {
        options.level_number = number;
        const Solution sol = solve_level(table.levels[number - 1], options);
        print_solution(out, number, sol);
        std::fflush(out);
        if (sol.verdict == Verdict::Invalid) status = std::max(status, 3);
        if (sol.verdict == Verdict::Unwinnable && status == 0) status = 1;
    }
    return status;
}

}  // namespace solver
