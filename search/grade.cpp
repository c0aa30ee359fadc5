// The person-solving grade: see grade.h for the model.
//
// The way through that the steps are taken on is the competent player's own
// win. At each step the plausible drops are listed in slot, turn and column
// order, turns counted from the piece as the level gives it, and an even
// spread of them is judged: a drop is right when it lies on a win already
// found, when the natural line from it wins, or when the competent player's
// search wins after it (a beam, tried again four times wider up to its
// widest); otherwise it is wrong, and the natural line from it says how far
// it goes before it shows.
#include "search/grade.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rules/field.h"
#include "rules/puzzle.h"
#include "search/core.h"

namespace solver {
namespace {

constexpr int last_column = last_drop_column;

// Positions met, told apart by their exact key: an open table of keys
// whose clear() is a new stamp, since the scratch sets are cleared once a
// drop or a beam layer and their memory is kept.
class PositionSet {
public:
    // True when k was not in the set (it is now).
    bool insert(const Key& k) {
        if ((size_ + 1) * 2 > keys_.size()) grow();
        const size_t mask = keys_.size() - 1;
        for (size_t at = static_cast<size_t>(hash_of(k)) & mask;; at = (at + 1) & mask) {
            if (stamps_[at] != stamp_) {
                stamps_[at] = stamp_;
                keys_[at] = k;
                ++size_;
                return true;
            }
            if (keys_[at] == k) return false;
        }
    }
    bool contains(const Key& k) const {
        if (size_ == 0) return false;
        const size_t mask = keys_.size() - 1;
        for (size_t at = static_cast<size_t>(hash_of(k)) & mask;; at = (at + 1) & mask) {
            if (stamps_[at] != stamp_) return false;
            if (keys_[at] == k) return true;
        }
    }
    void clear() {
        size_ = 0;
        if (++stamp_ == 0) {
            std::fill(stamps_.begin(), stamps_.end(), 0u);
            stamp_ = 1;
        }
    }
private:
    void grow() {
        std::vector<Key> old_keys(std::max<size_t>(keys_.size() * 2, 256));
        std::vector<uint32_t> old_stamps(old_keys.size(), 0u);
        old_keys.swap(keys_);
        old_stamps.swap(stamps_);
        const uint32_t old_stamp = stamp_;
        stamp_ = 1;
        size_ = 0;
        for (size_t i = 0; i < old_keys.size(); ++i) {
            if (old_stamps[i] == old_stamp) insert(old_keys[i]);
        }
    }

    std::vector<Key> keys_;
    std::vector<uint32_t> stamps_;
    uint32_t stamp_ = 1;
    size_t size_ = 0;
};

struct Child {
    Position position;
    int best;                // the longest chain so far, up to the goal
    int slot, turn, column;  // the drop that gives it
    int score;               // lower is more promising
};

// The competent player's liking, until the goal is met, for each removal
// step of the longest chain so far and for each group of three.
constexpr int chain_liking = 60;
constexpr int three_liking = 30;

struct Grader {
    const GradeOptions* options;
    int slots = 0;
    Tray tray;
    int stock0[max_slots] = {};
    int goal = 0;  // the chain a win must hold; 0 none
    uint64_t played = 0;
    PositionSet winnable;  // positions on a win found
    PositionSet seen;      // children() scratch

    bool out_of_budget() const { return played > options->max_drops; }

    // A position is told apart by whether the goal has been met on the way
    // to it (`best`, the longest chain so far up to the goal, reaches it).
    bool met(int best) const { return best >= goal; }
    Key key(const Position& p, int best) const { return key_of(p, slots, goal > 0 && met(best)); }
    // On a win found: a position that wins with the goal still to meet
    // wins once it is met too.
    bool known_win(const Key& k, const Position& p, int best) const {
        return winnable.contains(k) || (goal > 0 && met(best) && winnable.contains(key(p, 0)));
    }

    int left_of(const Position& p) const {
        int left = 0;
        for (int i = 0; i < slots; ++i) left += p.stock[i];
        return left;
    }

    // The plausible drops from p, reached with `best`, each distinct position
    // once, in slot, turn and column order; true when one of the drops wins
    // at once (the last drop, emptying the field with the goal met: then no
    // child is listed).
    bool children(const Position& p, int best, std::vector<Child>& out) {
        out.clear();
        const int left = left_of(p);
        seen.clear();
        int on_field[5] = {};
        for (int8_t v : p.field.cells) ++on_field[v];
        int in_stock[5] = {};
        for (int i = 0; i < slots; ++i) {
            for (int c = Red; c <= Magenta; ++c) in_stock[c] += p.stock[i] * tray.colours[i][c];
        }
        for (int slot = 0; slot < slots; ++slot) {
            if (p.stock[slot] == 0) continue;
            for (int t = 0; t < tray.shape_count[slot]; ++t) {
                const int turn = tray.shapes[slot][t];
                for (int column = 0; column <= last_column; ++column) {
                    Child c;
                    int removed[5] = {}, chain = 0;
                    const int end = play_move(tray, p, slot, turn, column, c.position, &chain, removed);
                    ++played;
                    // Lost: a dango left in the drop zone, or on the field after the last drop.
                    if (end == 2 && left > 1) continue;
                    // The piece's dango only move from the stock to the field.
                    bool stuck = false, empty = true;
                    for (int col = Red; col <= Magenta; ++col) {
                        const int total = on_field[col] + in_stock[col] - removed[col];
                        stuck = stuck || (total >= 1 && total <= 3);
                        empty = empty && on_field[col] + tray.colours[slot][col] == removed[col];
                    }
                    c.best = std::min(goal, std::max(best, chain));
                    if (left == 1) {
                        if (empty && met(c.best)) {
                            out.clear();
                            return true;
                        }
                        continue;
                    }
                    if (stuck || !seen.insert(key(c.position, c.best))) continue;
                    c.slot = slot;
                    c.turn = turn;
                    c.column = column;
                    out.push_back(c);
                }
            }
        }
        return false;
    }

    // The competent player's liking, roughly: dango left, tall columns, and
    // stocks used out of proportion to the tray.
    int competent_score(const Position& p) const {
        const int8_t* cells = p.field.cells;
        int dango = 0, heights = 0;
        for (int c = 0; c < field_columns; ++c) {
            int r = drop_zone_cells / field_columns;
            while (r < field_rows && cells[field_columns * r + c] == Empty) ++r;
            const int h = field_rows - r;
            dango += h;
            heights += h * h + (h > 8 ? 40 * (h - 8) : 0);
        }
        int full = 0, left = 0;
        for (int i = 0; i < slots; ++i) {
            full += stock0[i];
            left += p.stock[i];
        }
        int imbalance = 0;
        for (int i = 0; i < slots; ++i) imbalance += std::abs(p.stock[i] * full - stock0[i] * left);
        if (full > 0) imbalance = imbalance * 4 / full;
        return 8 * dango + heights + 40 * imbalance;
    }

    // And in full: besides, the dango short of a group of four. In a settled
    // field every group has fewer than four cells, so none closes a ring,
    // and the groups number the dango less the pairs of neighbours alike.
    static int shortfall(const Position& p) {
        const int8_t* cells = p.field.cells;
        int dango = 0, pairs = 0;
        for (int r = drop_zone_cells / field_columns; r < field_rows; ++r) {
            const int8_t* row = cells + field_columns * r;
            for (int c = 0; c < field_columns; ++c) dango += row[c] != Empty;
            for (int c = 0; c + 1 < field_columns; ++c) pairs += (row[c] != Empty) & (row[c] == row[c + 1]);
            if (r + 1 < field_rows) {
                for (int c = 0; c < field_columns; ++c) pairs += (row[c] != Empty) & (row[c] == row[c + field_columns]);
            }
        }
        return 4 * (dango - pairs) - dango;
    }

    // Until the goal is met: the longest chain so far and the groups of three.
    int goal_liking(const Position& p, int best) const {
        if (met(best)) return chain_liking * goal;
        bool in_group[field_cells] = {};
        int group[field_cells], threes = 0;
        for (int n = drop_zone_cells; n < field_cells; ++n) {
            if (p.field.cells[n] == Empty || in_group[n]) continue;
            const int size = find_group(p.field, n, field_cells, group);
            for (int k = 0; k < size; ++k) in_group[group[k]] = true;
            threes += size == group_to_remove - 1;
        }
        return chain_liking * best + three_liking * threes;
    }

    // The natural drop's liking: the fewest dango, then the lowest columns.
    static int natural_score(const Position& p) { return dislike(p.field, count_dango(p.field)); }

    // The competent player's search from p, reached with `best`: a beam of
    // `width` positions a drop. On a win, *line (when given) receives the
    // positions after each drop up to the last before the winning drop and
    // *bests their chains so far, and every position on it is remembered as
    // winnable; reaching a position known to win is a win.
    struct Node {
        Position position;
        int parent;
        int score;
        int order;
        int best;
    };
    std::vector<std::vector<Node>> layers;  // the beam's scratch, kept between searches
    std::vector<Child> beam_kids;
    PositionSet beam_index;

    bool competent_win(const Position& p, int best, int width, std::vector<Position>* line = nullptr,
                       std::vector<int>* bests = nullptr) {
        size_t depth = 0;
        if (layers.empty()) layers.resize(1);
        layers[0].clear();
        layers[0].push_back({p, -1, 0, 0, best});
        const auto better = [](const Node& a, const Node& b) {
            return a.score != b.score ? a.score < b.score : a.order < b.order;
        };
        for (;;) {
            if (out_of_budget()) return false;
            if (layers.size() <= depth + 1) layers.resize(depth + 2);
            std::vector<Node>& next = layers[depth + 1];
            next.clear();
            beam_index.clear();
            const std::vector<Node>& layer = layers[depth];
            // The last position of a win: a layer's, or a child known to win.
            int won_at = -1;
            const Child* known = nullptr;
            for (size_t k = 0; k < layer.size() && won_at < 0; ++k) {
                if (children(layer[k].position, layer[k].best, beam_kids)) {
                    won_at = static_cast<int>(k);
                    break;
                }
                for (const Child& c : beam_kids) {
                    // The competent player counts: too few dango left for the goal is no way on.
                    if (!met(c.best) && chain_out_of_reach(tray, c.position, goal)) continue;
                    const Key ck = key(c.position, c.best);
                    if (!beam_index.insert(ck)) continue;
                    if (known_win(ck, c.position, c.best)) {
                        won_at = static_cast<int>(k);
                        known = &c;
                        break;
                    }
                    int score = competent_score(c.position) + 6 * shortfall(c.position);
                    if (goal > 0) score -= goal_liking(c.position, c.best);
                    next.push_back({c.position, static_cast<int>(k), score, static_cast<int>(next.size()), c.best});
                }
            }
            if (won_at >= 0) {
                std::vector<Position> path;
                std::vector<int> path_bests;
                if (known != nullptr) {
                    path.push_back(known->position);
                    path_bests.push_back(known->best);
                }
                for (size_t l = depth, at = static_cast<size_t>(won_at); l > 0; --l) {
                    path.push_back(layers[l][at].position);
                    path_bests.push_back(layers[l][at].best);
                    at = static_cast<size_t>(layers[l][at].parent);
                }
                std::reverse(path.begin(), path.end());
                std::reverse(path_bests.begin(), path_bests.end());
                for (size_t i = 0; i < path.size(); ++i) winnable.insert(key(path[i], path_bests[i]));
                // The line is only wanted from the start, where nothing is known yet.
                if (line != nullptr) *line = path;
                if (bests != nullptr) *bests = path_bests;
                return true;
            }
            if (next.empty()) return false;
            if (next.size() > static_cast<size_t>(width)) {
                std::nth_element(next.begin(), next.begin() + width, next.end(), better);
                next.resize(static_cast<size_t>(width));
            }
            std::sort(next.begin(), next.end(), better);
            ++depth;
        }
    }

    // The natural line from p: the drops played until no plausible drop is
    // left (the wrong drop has shown), or -1 when the line wins.
    int natural_reach(Position p, int best) {
        std::vector<Child> kids;
        for (int reach = 1;; ++reach) {
            if (children(p, best, kids)) {
                winnable.insert(key(p, best));
                return -1;
            }
            if (kids.empty() || out_of_budget()) return reach;
            size_t pick = 0;
            int pick_score = natural_score(kids[0].position);
            for (size_t k = 1; k < kids.size(); ++k) {
                const int s = natural_score(kids[k].position);
                if (s < pick_score) {
                    pick = k;
                    pick_score = s;
                }
            }
            p = kids[pick].position;
            best = kids[pick].best;
        }
    }
};

// ---- Following each drop's own dango -----------------------------------------------

// The field with a mark for each cell: which drop brought its dango (-1 for
// the starting field's), settled with the game's own steps. Dango never pass
// one another in their column, so after a fall each column's marks keep
// their order from the bottom; a removal empties cells where they are.
struct Marked {
    Field field;
    int mark[field_cells];
};

void settle_marked(Marked& m) {
    for (;;) {
        const Field before = m.field;
        const SettleResult r = settle_step(m.field);
        if (r == Settled) return;
        if (r == Removed) {
            for (int n = 0; n < field_cells; ++n) {
                if (m.field.cells[n] == Empty) m.mark[n] = -1;
            }
            continue;
        }
        for (int c = 0; c < field_columns; ++c) {
            int marks[field_rows], count = 0;
            for (int r0 = field_rows - 1; r0 >= 0; --r0) {
                if (before.cells[field_columns * r0 + c] != Empty) marks[count++] = m.mark[field_columns * r0 + c];
            }
            int k = 0;
            for (int r0 = field_rows - 1; r0 >= 0; --r0) {
                const int at = field_columns * r0 + c;
                m.mark[at] = m.field.cells[at] != Empty ? marks[k++] : -1;
            }
        }
    }
}

// For each drop of the line (given as the positions after each drop, the
// last one the empty field, and their chains so far, from `best` at the
// start), the drop itself and the drops until its own dango are all gone.
bool aheads_of(const Grader& g, const Position& start, int best, const std::vector<Position>& line,
               const std::vector<int>& bests, std::vector<Move>* moves, std::vector<int>* aheads) {
    Marked m;
    m.field = start.field;
    for (int& k : m.mark) k = -1;
    Position at = start;
    const int n = static_cast<int>(line.size());
    std::vector<int> gone_at(static_cast<size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        // Which drop leads from `at` to line[i]: the slot whose stock fell,
        // in the first turn and column that give that field (and chain so far).
        int slot = 0;
        while (slot < g.slots && line[i].stock[slot] == at.stock[slot]) ++slot;
        if (slot == g.slots) return false;
        bool found = false;
        for (int t = 0; t < g.tray.shape_count[slot] && !found; ++t) {
            for (int column = 0; column <= last_column && !found; ++column) {
                Position after;
                int chain = 0;
                const int turn = g.tray.shapes[slot][t];
                play_move(g.tray, at, slot, turn, column, after, &chain);
                if (std::memcmp(after.field.cells, line[i].field.cells, field_cells) != 0) continue;
                if (std::min(g.goal, std::max(best, chain)) != bests[static_cast<size_t>(i)]) continue;
                found = true;
                best = bests[static_cast<size_t>(i)];
                moves->push_back({static_cast<uint8_t>(slot), static_cast<uint8_t>(turn), static_cast<uint8_t>(column),
                                  static_cast<uint8_t>(chain)});
                Piece piece = g.tray.turned[slot][turn];
                piece.stock = 1;
                drop_piece(m.field, piece, column);
                for (int k : {column, column + 1, column + field_columns, column + field_columns + 1}) m.mark[k] = i;
                settle_marked(m);
            }
        }
        if (!found) return false;
        std::vector<bool> present(static_cast<size_t>(n), false);
        for (int c = 0; c < field_cells; ++c) {
            if (m.field.cells[c] != Empty && m.mark[c] >= 0) present[static_cast<size_t>(m.mark[c])] = true;
        }
        for (int j = 0; j <= i; ++j) {
            if (gone_at[static_cast<size_t>(j)] < 0 && !present[static_cast<size_t>(j)]) gone_at[static_cast<size_t>(j)] = i;
        }
        at = line[i];
    }
    aheads->assign(static_cast<size_t>(n), 0);
    for (int j = 0; j < n; ++j) (*aheads)[static_cast<size_t>(j)] = std::max(0, gone_at[static_cast<size_t>(j)] - j);
    return true;
}

}  // namespace

bool grade_effort(const ChallengeLevel& level, const GradeOptions& options, EffortGrade* out) {
    const PieceSet& tray = level.tray;
    Grader g;
    g.options = &options;
    g.slots = tray.count;
    g.goal = std::max(0, options.min_chain);
    Position root;
    if (search_problem(level) != nullptr) return false;
    build_tray(level, g.tray);
    // A chain of the field's settling counts towards the goal as a drop's would.
    const int root_best = std::min(g.goal, start_position(level, &root));
    int drops = 0;
    for (int i = 0; i < tray.count; ++i) {
        if (tray.pieces[i].stock < 1) return false;
        g.stock0[i] = tray.pieces[i].stock;
        drops += tray.pieces[i].stock;
    }
    if (first_filled_index(root.field) < drop_zone_cells || colour_stranded(g.tray, root)) return false;

    // The way through: the competent player's win, wider when it finds none.
    std::vector<Position> line;
    std::vector<int> line_bests;
    bool won = false;
    for (int width = options.beam_width; width <= 8 * options.beam_width && !won; width *= 2) {
        won = g.competent_win(root, root_best, width, &line, &line_bests);
    }
    if (!won) return false;
    // The line ends before the winning drop: the empty field follows.
    Position end{};
    end.field = Field{};
    line.push_back(end);
    line_bests.push_back(g.goal);
    std::vector<int> aheads;
    std::vector<Move> moves;
    if (!aheads_of(g, root, root_best, line, line_bests, &moves, &aheads)) return false;

    EffortGrade r;
    r.drops = drops;
    r.dango = count_dango(level.initial_field);
    r.pieces = tray.count;
    // Each step: its plausible drops, and an even spread of them judged.
    std::vector<Child> kids;
    const int choice_steps = static_cast<int>(line.size()) - 1;  // the last drop must win
    Position at = root;
    int at_best = root_best;
    for (size_t i = 0; i < line.size(); ++i) {
        GradeStep step;
        step.ahead = aheads[i];
        step.slot = moves[i].slot;
        step.turn = moves[i].turn;
        step.column = moves[i].column;
        if (!g.children(at, at_best, kids) && !kids.empty()) {
            const int b = static_cast<int>(kids.size());
            // A fixed number of judged drops for the level, spread evenly
            // over the steps that have a choice.
            const int per_step = (options.sample + choice_steps - 1) / std::max(1, choice_steps);
            const int s = std::min(b, per_step);
            step.plausible = b;
            for (int k = 0; k < s && !g.out_of_budget(); ++k) {
                const Child& q = kids[static_cast<size_t>(k * b / s)];
                ++step.judged;
                if (g.known_win(g.key(q.position, q.best), q.position, q.best)) {
                    ++step.right;
                    continue;
                }
                const int shown = g.natural_reach(q.position, q.best);
                bool wins = shown < 0;
                for (int width = options.beam_width; !wins && width <= options.widest_beam; width *= 4) {
                    wins = g.competent_win(q.position, q.best, width);
                }
                if (wins) {
                    ++step.right;
                } else {
                    step.reach += shown;
                }
            }
        }
        r.steps.push_back(step);
        at = line[i];
        at_best = line_bests[i];
    }

    // The share of plausible drops that are right, over the whole level,
    // and how far a wrong drop goes, over the whole level for a step where
    // none of those judged was wrong.
    int64_t judged = 0, right = 0, wrong = 0, reach = 0, plausible = 0, ahead = 0;
    int plausible_steps = 0;
    for (const GradeStep& st : r.steps) {
        judged += st.judged;
        right += st.right;
        wrong += st.judged - st.right;
        reach += st.reach;
        ahead += st.ahead;
        if (st.plausible > 0) {
            plausible += st.plausible;
            ++plausible_steps;
        }
    }
    // In hundredths: the share of right drops, and the mean reach.
    const int64_t share100 = judged > 0 ? 100 * right / judged : 100;
    const int64_t mean_reach100 = wrong > 0 ? 100 * reach / wrong : 0;
    int64_t effort = 0;
    for (const GradeStep& st : r.steps) {
        effort += 100 * (1 + st.ahead);
        if (st.plausible == 0) continue;
        // Right drops among the b, at least the one the line takes; the
        // wrong ones a person trying at random meets before the first right
        // one: (b - w) / (w + 1), each going `reach` drops before it shows.
        const int64_t b = st.plausible;
        const int64_t w100 = std::max<int64_t>(100, b * share100);
        const int64_t wrong_here = st.judged - st.right;
        const int64_t reach100 = wrong_here > 0 ? 100 * st.reach / wrong_here : mean_reach100;
        effort += (100 * b - w100) * reach100 / (w100 + 100);
    }
    r.effort = effort;
    r.plausible = plausible_steps > 0 ? static_cast<int>(100 * plausible / plausible_steps) : 0;
    r.right = static_cast<int>(share100);
    r.reach = static_cast<int>(mean_reach100);
    r.ahead = static_cast<int>(100 * ahead / static_cast<int64_t>(line.size()));
    r.played = g.played;
    r.complete = !g.out_of_budget();
    *out = r;
    return true;
}

}  // namespace solver
