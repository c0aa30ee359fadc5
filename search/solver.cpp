// The walkthrough solver. A position is a settled field and the stocks left;
// a move takes a piece in one of its four turns and drops it at one of the
// nine columns, and the game's own rules settle the field and judge it
// (search/core.h).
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
//
// A level with a chain goal (Options::min_chain) is won only by a sequence
// in which some drop, or the settling of the field given, sets off a chain of
// at least that many removal steps. Both stages then tell a position whose
// goal is met from the same position without it (the key's goal bit): an
// empty field with every piece used is a dead end while the goal is not met.
//
// Both stages spend one budget of positions (Options::max_positions): a level
// that needs more is given up as one that cannot be searched, instead of
// running for hours.
#include "search/solver.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "rules/field.h"
#include "rules/puzzle.h"
#include "search/core.h"

namespace solver {
namespace {

// Beam widths tried in turn, doubling, before the exhaustive search.
constexpr size_t first_beam = 16;
constexpr size_t last_beam = 4096;
// Lost positions the exhaustive search remembers at most (about 150 MB).
constexpr size_t max_remembered = 2'000'000;
// With a chain goal, the beams' weights for each removal step of a
// position's best chain (up to the goal) and for each group of three.
constexpr int goal_chain_weight = 60;
constexpr int goal_build_weight = 30;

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
    int group[field_cells];
    for (int n = drop_zone_cells; n < field_cells; ++n) {
        if (cells[n] == Empty || seen[n]) continue;
        const int size = find_group(p.field, n, field_cells, group);
        for (int g = 0; g < size; ++g) seen[group[g]] = true;
        if (size == group_to_remove - 1 && threes != nullptr) ++*threes;
        if (size < group_to_remove) {
            shortfall += group_to_remove - size;
            colour_short[cells[n]] += group_to_remove - size;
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

Move move_of(int slot, int turn, int column, int chain) {
    return {static_cast<uint8_t>(slot), static_cast<uint8_t>(turn), static_cast<uint8_t>(column),
            static_cast<uint8_t>(chain)};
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

// What a beam asks of a win and how it weighs a goal: min_chain as in
// Options; goal_weight favours positions a step nearer the goal for each
// removal step of their best chain, up to the goal.
struct Goal {
    int min_chain = 0;
    int goal_weight = 0;

    bool met(int best_chain) const { return best_chain >= min_chain; }
    // The goal's bit of a position's key: never set without a goal.
    bool key_bit(int best_chain) const { return min_chain > 0 && met(best_chain); }
};

// One beam of `width` positions per drop. chain_weight > 0 favours positions
// whose sequence already holds a long chain; noise > 0 shuffles near-equal
// positions so that repeated runs try different lines.
BeamResult beam_search(const Tray& tray, Budget& budget, const Position& root, int root_chain, size_t width,
                       int chain_weight, int build_weight, int noise, uint32_t seed, const Goal& goal = {}) {
    BeamResult result;
    std::mt19937 random(seed);
    std::vector<std::vector<BeamNode>> layers(1);
    layers[0].push_back({root, 0, {}, static_cast<int16_t>(root_chain), 0});
    if (colour_stranded(tray, root)) return result;

    std::vector<BeamNode> children;
    std::unordered_map<Key, uint32_t, KeyHash> index;
    uint32_t best_win_parent = 0;
    Move best_win_move{};
    bool stop = false;
    for (;;) {
        const std::vector<BeamNode>& layer = layers.back();
        children.clear();
        index.clear();
        index.reserve(layer.size() * 64);
        for (uint32_t parent = 0; parent < layer.size() && !stop; ++parent) {
            const BeamNode& node = layer[parent];
            for_each_move(tray, node.position, [&](int slot, int turn, int column) {
                BeamNode child;
                int chain = 0;
                const int verdict = play_move(tray, node.position, slot, turn, column, child.position, &chain);
                if (!budget.spend()) {
                    result = BeamResult{false, false, {}, 0};
                    stop = true;
                    return false;
                }
                const Move move = move_of(slot, turn, column, chain);
                const int best = std::max<int>(node.best_chain, chain);
                if (verdict == 2) return true;
                if (verdict == 1) {
                    // Every piece is used: without the goal this is the end.
                    if (!goal.met(best)) return true;
                    if (!result.won || best > result.best_chain) {
                        result.won = true;
                        result.best_chain = best;
                        best_win_parent = parent;
                        best_win_move = move;
                    }
                    stop = chain_weight == 0;
                    return !stop;
                }
                if (colour_stranded(tray, child.position)) return true;
                if (goal.min_chain > 0 && !goal.met(best) && chain_out_of_reach(tray, child.position, goal.min_chain)) {
                    return true;
                }
                child.parent = parent;
                child.move = move;
                child.best_chain = static_cast<int16_t>(best);
                const Key key = key_of(child.position, tray.count, goal.key_bit(best));
                auto [it, fresh] = index.emplace(key, static_cast<uint32_t>(children.size()));
                if (!fresh) {
                    BeamNode& kept = children[it->second];
                    if (kept.best_chain < child.best_chain) {
                        kept.parent = parent;
                        kept.move = move;
                        kept.best_chain = child.best_chain;
                    }
                    return true;
                }
                int threes = 0;
                child.score = evaluate(tray, child.position, &threes) - chain_weight * best - build_weight * threes;
                if (goal.min_chain > 0) child.score -= goal.goal_weight * std::min(best, goal.min_chain);
                if (noise > 0) child.score += static_cast<int>(random() % static_cast<uint32_t>(noise));
                children.push_back(child);
                return true;
            });
        }
        if (budget.spent()) return result;
        if (stop || result.won || children.empty()) break;
        if (children.size() > width) {
            result.complete = false;
            std::nth_element(children.begin(), children.begin() + static_cast<std::ptrdiff_t>(width),
                             children.end(),
                             [](const BeamNode& a, const BeamNode& b) { return a.score < b.score; });
            children.resize(width);
        }
        layers.push_back(children);
    }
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
    const Tray& tray;
    Budget& budget;
    std::unordered_set<Key, KeyHash> lost;  // positions shown to have no win
    std::vector<Move> path;
    int min_chain = 0;  // as in Options
};

struct Child {
    Position position;
    Move move;
    int score;
    bool met;
};

// Puts a drop that meets the chain goal ahead of any that does not.
constexpr int goal_first = 1 << 24;

// True when a win was found (e.path holds it). False when there is none, or
// when the budget ran out (e.budget.spent()). `met`: the chain goal has been
// met on the way to p (always so without a goal).
bool depth_first(Exhaustive& e, const Position& p, bool met) {
    const Tray& tray = e.tray;
    const bool goal = e.min_chain > 0;
    const Key key = key_of(p, tray.count, goal && met);
    if (e.lost.count(key) != 0 || colour_stranded(tray, p)) return false;
    // Lost with the goal met, it is lost without it too.
    if (goal && !met && e.lost.count(key_of(p, tray.count, true)) != 0) return false;
    std::vector<Child> children;
    std::unordered_set<Key, KeyHash> siblings;
    bool won = false;
    for_each_move(tray, p, [&](int slot, int turn, int column) {
        Child child;
        int chain = 0;
        const int verdict = play_move(tray, p, slot, turn, column, child.position, &chain);
        if (!e.budget.spend()) return false;
        child.move = move_of(slot, turn, column, chain);
        const bool child_met = met || chain >= e.min_chain;
        if (verdict == 1 && child_met) {
            e.path.push_back(child.move);
            won = true;
            return false;
        }
        // Every piece used without the goal met is as lost as a lost game.
        if (verdict != 0 || colour_stranded(tray, child.position)) return true;
        if (!child_met && chain_out_of_reach(tray, child.position, e.min_chain)) return true;
        const Key child_key = key_of(child.position, tray.count, goal && child_met);
        if (e.lost.count(child_key) != 0 || !siblings.insert(child_key).second) return true;
        child.score = evaluate(tray, child.position);
        // A drop that meets the goal is tried before its siblings.
        if (goal && child_met && !met) child.score -= goal_first;
        child.met = child_met;
        children.push_back(child);
        return true;
    });
    if (won) return true;
    if (e.budget.spent()) return false;
    std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) { return a.score < b.score; });
    for (const Child& child : children) {
        e.path.push_back(child.move);
        if (depth_first(e, child.position, child.met)) return true;
        e.path.pop_back();
        if (e.budget.spent()) return false;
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
        if (d.slot < 0 || d.slot >= pieces.count || d.column < 0 || d.column > last_drop_column || d.turns < 0) {
            return -1;
        }
        Piece& piece = pieces.pieces[d.slot];
        if (piece.stock == 0) return -1;
        for (int k = 0; k < d.turns; ++k) rotate_clockwise(piece);
        d.chain = play_drop(field, piece, d.column);
        best = std::max(best, d.chain);
        end = end_test(field, pieces);
    }
    if (best_chain != nullptr) *best_chain = best;
    return end;
}

}  // namespace

int replay(const ChallengeLevel& level, const std::vector<Drop>& drops, int* best_chain) {
    std::vector<Drop> copy = drops;
    return play_through(level, copy, best_chain);
}

Solution solve_level(const ChallengeLevel& level, const Options& options) {
    Solution solution;
    Budget budget;
    if (const char* problem = search_problem(level)) {
        solution.message = problem;
        return solution;
    }
    Tray tray;
    build_tray(level, tray);
    budget.max_positions = options.max_positions;
    budget.progress = options.progress;
    budget.level_number = options.level_number;

    // The puzzle screen settles the field it is given before reading a key;
    // a chain there counts towards the goal as a drop's would.
    Position root;
    solution.opening_chain = start_position(level, &root);
    const int opening_end = end_test(root.field, level.tray);
    solution.best_chain = solution.opening_chain;
    Goal goal;
    goal.min_chain = std::max(options.min_chain, 0);
    if (opening_end != 0) {
        const bool won = opening_end == 1 && goal.met(solution.opening_chain);
        solution.verdict = won ? Verdict::Winnable : Verdict::Unwinnable;
        solution.seconds = budget.seconds();
        return solution;
    }
    // With a goal the beams also favour positions nearer it, and groups of
    // three that a later drop can set off.
    const int build_weight = goal.min_chain > 0 ? goal_build_weight : 0;
    goal.goal_weight = goal.min_chain > 0 ? goal_chain_weight : 0;

    bool won = false, settled = false;
    std::vector<Move> moves;
    std::string stage;
    if (!options.exhaustive_only) {
        for (size_t width = first_beam; width <= last_beam && !won && !settled && !budget.spent(); width *= 2) {
            stage = "beam of " + std::to_string(width);
            budget.stage = stage.c_str();
            BeamResult r = beam_search(tray, budget, root, solution.opening_chain, width, 0, build_weight, 0, 1, goal);
            won = r.won;
            settled = r.complete;
            moves = r.moves;
        }
    }
    if (!won && !settled && !budget.spent()) {
        budget.stage = "exhaustive search";
        Exhaustive e{tray, budget, {}, {}, goal.min_chain};
        won = depth_first(e, root, goal.met(solution.opening_chain));
        moves = e.path;
    }
    if (!won && budget.spent()) {
        solution.positions = budget.positions;
        solution.message = "too large: a win or its proof takes more positions than a search may play";
        solution.seconds = budget.seconds();
        return solution;
    }
    if (won && options.best_chain_seconds > 0) {
        // This stage is bounded by its own time.
        budget.stage = "looking for a longer chain";
        budget.max_positions = 0;
        budget.has_deadline = true;
        budget.deadline = Budget::Clock::now() + std::chrono::duration_cast<Budget::Clock::duration>(
                                                     std::chrono::duration<double>(options.best_chain_seconds));
        std::vector<Drop> drops = to_drops(tray, moves);
        int best = 0;
        play_through(level, drops, &best);
        // Rounds of noisy beams that favour a long chain so far and groups of
        // three waiting to fire, each round with other weights and widths.
        static constexpr size_t widths[] = {64, 256, 1024};
        static constexpr int chain_weights[] = {20, 50, 100, 300};
        static constexpr int build_weights[] = {0, 30};
        for (uint32_t round = 0; !budget.spent(); ++round) {
            BeamResult r = beam_search(tray, budget, root, solution.opening_chain, widths[round % 3],
                                       chain_weights[round % 4], build_weights[(round / 4) % 2], 40, round + 7, goal);
            if (r.won && r.best_chain > best) {
                best = r.best_chain;
                moves = r.moves;
            }
        }
    }
    solution.positions = budget.positions;
    if (!won) {
        solution.verdict = Verdict::Unwinnable;
        solution.seconds = budget.seconds();
        return solution;
    }
    solution.drops = to_drops(tray, moves);
    if (play_through(level, solution.drops, &solution.best_chain) != 1) {
        // Cannot happen while the search plays by the same rules.
        solution.verdict = Verdict::Invalid;
        solution.message = "the sequence found does not win when replayed";
        solution.drops.clear();
    } else if (!goal.met(solution.best_chain)) {
        solution.verdict = Verdict::Invalid;
        solution.message = "the sequence found does not reach the chain goal when replayed";
        solution.drops.clear();
    } else {
        solution.verdict = Verdict::Winnable;
    }
    solution.seconds = budget.seconds();
    return solution;
}

}  // namespace solver
