// Counting the ways to win.
//
// A way is a sequence of fields, so the count walks fields rather than
// positions: it stands on a settled field together with every stock left
// that some drops so far could have given with that very field sequence
// (usually one; two slots holding the same piece give two), and for each
// whether a long enough chain has been set off yet. From there, every
// drop of every piece that some of those stocks still hold, in each of its
// distinct turns and at each column, gives a next field; drops that give
// the same next field are one step of a way, and their stocks are pooled.
// The ways from a field are the ways through each distinct next field,
// added up, so no sequence of fields is counted twice and none is missed.
//
// A position is a field and its pooled stocks; the count of each finished
// one is remembered, as transposed drops meet the same positions often. The
// running total of ways found is always a sum of whole, distinct ways, so
// it is a lower bound whenever the count stops early.
#include "search/count.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "rules/field.h"
#include "rules/puzzle.h"
#include "search/core.h"

namespace solver {
namespace {

constexpr int last_column = last_drop_column;

// The stocks of the eight slots, six bits each, and bit 48 set once the
// chain asked for has been set off.
using StockWord = uint64_t;
constexpr StockWord chain_met = 1ull << 48;

int stock_of(StockWord s, int slot) { return static_cast<int>((s >> (6 * slot)) & 63); }

StockWord less_one(StockWord s, int slot) { return s - (1ull << (6 * slot)); }

// ---- What the count remembers ----------------------------------------------------

// A position's count, found by the key of its field and told apart by its
// pooled stock words, kept in one arena.
class Memory {
public:
    explicit Memory(uint32_t most) : most_(most) {}

    // The count remembered for the field and stocks, or false.
    bool find(const Key& field, const StockWord* stocks, uint32_t n, uint64_t* count) const {
        const auto head = heads_.find(field);
        if (head == heads_.end()) return false;
        for (uint32_t at = head->second; at != 0; at = entries_[at - 1].next) {
            const Entry& e = entries_[at - 1];
            if (e.n == n && std::equal(stocks, stocks + n, arena_.begin() + e.offset)) {
                *count = e.count;
                return true;
            }
        }
        return false;
    }

    void remember(const Key& field, const StockWord* stocks, uint32_t n, uint64_t count) {
        if (entries_.size() >= most_) return;
        uint32_t& head = heads_[field];
        entries_.push_back({head, static_cast<uint32_t>(arena_.size()), n, count});
        head = static_cast<uint32_t>(entries_.size());
        arena_.insert(arena_.end(), stocks, stocks + n);
    }

private:
    struct Entry {
        uint32_t next;  // the entry before it for the same field, plus one; 0 for none
        uint32_t offset;
        uint32_t n;
        uint64_t count;
    };

    uint32_t most_;
    std::unordered_map<Key, uint32_t, KeyHash> heads_;
    std::vector<Entry> entries_;
    std::vector<StockWord> arena_;
};

// The exact key of a field (no stocks).
Key field_key(const Field& f) {
    Position p;
    p.field = f;
    return key_of(p, 0);
}

// Pools of at most this many stocks are remembered.
constexpr uint32_t most_remembered_pool = max_slots * 8 - 6;

// ---- The count -------------------------------------------------------------------

// A next field and the stocks pooled into it (a range of the frame's stock list).
struct Next {
    Field field;
    uint64_t hash;  // of the field's key, to find twins
    int dango;
    int colours[5];
    int wanted[5], drops[5];  // dango_wanted
    int order;  // fewest dango, then the lowest columns, first
    uint32_t first, count;
};

struct Frame {
    std::vector<Next> next;
    std::vector<StockWord> stocks;  // pooled, a range for each next field
    // Each drop's next field and stock, gathered before pooling.
    std::vector<std::pair<uint32_t, StockWord>> gathered;
    std::vector<uint32_t> order;
};

// The runs of the field short of four, each with its colour and the columns
// (bit y for column y) that a dango of that colour must come to rest in to
// be in it or next to it.
struct ShortRuns {
    int count = 0;
    int8_t colour[4 * field_columns];
    uint16_t near[4 * field_columns];
};

// What the field wants of the dango still to come, for each colour: at
// least wanted[c] of them, in at least drops[c] drops of pieces that hold
// it. Dango never leave their column, so a group spans neighbouring columns
// that each hold some of its colour at that moment. The field's dango of a
// colour lie in runs of such columns, and a run of fewer than four can only
// be cleared with dango to come, added to it, or bridging the columns between
// it and another run (at least one new dango in each column between): the
// fewest dango is found over every way of joining neighbouring runs, and the
// fewest drops is the fewest that come next to every short run, a drop at
// column x bringing its dango to columns x and x + 1.
void dango_wanted(const Field& f, int wanted[5], int drops[5], ShortRuns* list = nullptr) {
    uint8_t in_column[5][field_columns] = {};
    for (int r = drop_zone_cells / field_columns; r < field_rows; ++r) {
        const int8_t* row = f.cells + field_columns * r;
        for (int x = 0; x < field_columns; ++x) ++in_column[row[x]][x];
    }
    for (int c = Red; c <= Magenta; ++c) {
        // The runs: their sizes, first columns, and the width of the gap before each.
        int size[field_columns], gap[field_columns], first[field_columns], runs = 0;
        int last_end = -1;
        for (int x = 0; x < field_columns; ++x) {
            if (in_column[c][x] == 0) continue;
            if (runs > 0 && last_end == x - 1) {
                size[runs - 1] += in_column[c][x];
            } else {
                gap[runs] = runs > 0 ? x - last_end - 1 : 0;
                first[runs] = x;
                size[runs++] = in_column[c][x];
            }
            last_end = x;
        }
        drops[c] = 0;
        int reached_to = -1;  // the drops counted so far are at this column
        for (int i = 0; i < runs; ++i) {
            if (size[i] >= 4) continue;
            int b = first[i];
            while (b + 1 < field_columns && in_column[c][b + 1] > 0) ++b;
            // A drop at x comes next to columns a..b when a - 2 <= x <= b + 1.
            // The short runs come left to right, and so do these ranges: a
            // drop as far right as the first range not yet reached allows
            // reaches every later range starting at or before it.
            const int lo = std::max(0, first[i] - 2), hi = std::min(last_column, b + 1);
            if (lo > reached_to) {
                ++drops[c];
                reached_to = hi;
            }
            if (list != nullptr) {
                uint16_t columns = 0;
                for (int y = std::max(0, first[i] - 1); y <= std::min(field_columns - 1, b + 1); ++y) {
                    columns |= static_cast<uint16_t>(1u << y);
                }
                list->colour[list->count] = static_cast<int8_t>(c);
                list->near[list->count++] = columns;
            }
        }
        // best[j]: the fewest dango for the first j runs.
        int best[field_columns + 1];
        best[0] = 0;
        for (int j = 1; j <= runs; ++j) {
            best[j] = INT_MAX;
            int joined = 0, bridges = 0;
            for (int i = j - 1; i >= 0; --i) {
                joined += size[i];
                if (i < j - 1) bridges += gap[i + 1];
                const int cost = bridges + std::max(0, 4 - joined - bridges);
                best[j] = std::min(best[j], best[i] + cost);
            }
        }
        wanted[c] = best[runs];
    }
}

struct Counter {
    const CountOptions* options;
    int slots = 0;
    Tray tray;
    Memory memory;
    std::vector<Frame> frames;
    uint64_t found = 0;
    uint64_t drops = 0;
    uint64_t positions = 0;
    // Stocks carried from a drop to its next field, pooled or not: more than
    // one a drop only when slots hold the same piece, when they can grow
    // past what the drops bound; the count stops at four a drop played.
    uint64_t carried = 0;
    bool stopped = false;
    bool capped = false;

    explicit Counter(const CountOptions& o) : options(&o), memory(o.max_remembered) {}

    void add_found(uint64_t n) {
        found = n > UINT64_MAX - found ? UINT64_MAX : found + n;
        if (found == UINT64_MAX) stopped = true;
        if (found > options->stop_above) {
            stopped = true;
            capped = true;
        }
    }

    // A colour that can never be cleared: one to three dango of it in all
    // (field and stocks), or fewer in the stocks, or fewer drops of pieces
    // with it, than the field wants (see dango_wanted).
    bool stranded(const int field_colours[5], const int wanted[5], const int drops_wanted[5], StockWord s) const {
        for (int c = Red; c <= Magenta; ++c) {
            int supply = 0, carriers = 0;
            for (int i = 0; i < slots; ++i) {
                supply += stock_of(s, i) * tray.colours[i][c];
                if (tray.colours[i][c] > 0) carriers += stock_of(s, i);
            }
            const int total = field_colours[c] + supply;
            if ((total >= 1 && total <= 3) || supply < wanted[c] || carriers < drops_wanted[c]) return true;
        }
        return false;
    }

    // With at most three drops left, the columns at which each slot's piece,
    // in each of its distinct turns, can be dropped next so that the drops
    // left can still bring a dango of every short run's colour next to it
    // (see dango_wanted). All zero: no drop can.
    void next_columns(const ShortRuns& runs, StockWord s, int left, uint16_t allowed[max_slots][4]) const {
        const uint16_t every = (1u << (last_column + 1)) - 1;
        for (int i = 0; i < slots; ++i) {
            for (int t = 0; t < 4; ++t) allowed[i][t] = stock_of(s, i) > 0 ? every : 0;
        }
        if (left > 3 || runs.count == 0) return;
        // near[c][y]: the short runs of colour c that a dango of it at rest
        // in column y is next to.
        uint64_t near[5][field_columns] = {};
        for (int r = 0; r < runs.count; ++r) {
            for (int y = 0; y < field_columns; ++y) {
                if (runs.near[r] & (1u << y)) near[runs.colour[r]][y] |= 1ull << r;
            }
        }
        // cover[i][t][x]: the short runs a drop of slot i in turn t at x
        // comes next to; choices[i]: for each column, what slot i comes next
        // to in any turn (more than one drop does: enough to rule out).
        uint64_t cover[max_slots][4][field_columns - 1];
        uint64_t choices[max_slots][field_columns - 1];
        int choice_count[max_slots] = {};
        for (int i = 0; i < slots; ++i) {
            if (stock_of(s, i) == 0) continue;
            uint64_t any_turn[field_columns - 1] = {};
            for (int t = 0; t < tray.shape_count[i]; ++t) {
                const int8_t* cells = tray.turned[i][tray.shapes[i][t]].cells;
                for (int x = 0; x <= last_column; ++x) {
                    cover[i][t][x] = near[cells[0]][x] | near[cells[2]][x] | near[cells[1]][x + 1] | near[cells[3]][x + 1];
                    any_turn[x] |= cover[i][t][x];
                }
            }
            for (int x = 0; x <= last_column; ++x) {
                const uint64_t m = any_turn[x];
                if (m != 0 && std::find(choices[i], choices[i] + choice_count[i], m) == choices[i] + choice_count[i]) {
                    choices[i][choice_count[i]++] = m;
                }
            }
        }
        const uint64_t all = (1ull << runs.count) - 1;
        for (int i = 0; i < slots; ++i) {
            if (stock_of(s, i) == 0) continue;
            // The drops after this one.
            int rest[3], n = 0;
            const StockWord after = less_one(s, i);
            for (int j = 0; j < slots; ++j) {
                for (int k = 0; k < stock_of(after, j) && n < 3; ++k) rest[n++] = j;
            }
            for (int t = 0; t < tray.shape_count[i]; ++t) {
                uint16_t ok = 0;
                for (int x = 0; x <= last_column; ++x) {
                    if (reachable(choices, choice_count, rest, n, all & ~cover[i][t][x])) ok |= 1u << x;
                }
                allowed[i][t] = ok;
            }
        }
    }

    static bool reachable(const uint64_t choices[max_slots][field_columns - 1], const int* choice_count,
                          const int* rest, int n, uint64_t need) {
        if (need == 0) return true;
        if (n == 0) return false;
        // A drop that comes next to no short run leaves the rest to the others.
        if (choice_count[rest[0]] == 0) return reachable(choices, choice_count, rest + 1, n - 1, need);
        for (int k = 0; k < choice_count[rest[0]]; ++k) {
            if (reachable(choices, choice_count, rest + 1, n - 1, need & ~choices[rest[0]][k])) return true;
        }
        return false;
    }

    // The ways from the field with the stocks given (sorted, distinct),
    // `left` drops to go. Adds each way found to `found` as it goes.
    void count(const Field& field, const int field_colours[5], int dango, const StockWord* stocks,
               uint32_t stock_count, int left, size_t depth);
};

// Sorts the stock words and keeps each once; a stock that has met the chain
// makes the same stock without it needless (it wins wherever that wins).
uint32_t pool(StockWord* s, uint32_t n) {
    std::sort(s, s + n);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const StockWord plain = s[i] & ~chain_met;
        bool needless = false;
        if ((s[i] & chain_met) == 0) {
            // The same stock with the chain met sorts after every stock without it.
            needless = std::binary_search(s + i + 1, s + n, plain | chain_met);
        }
        if (needless || (kept > 0 && s[kept - 1] == s[i])) continue;
        s[kept++] = s[i];
    }
    return kept;
}

void Counter::count(const Field& field, const int field_colours[5], int dango, const StockWord* stocks,
                    uint32_t stock_count, int left, size_t depth) {
    const Key key = field_key(field);
    const bool keyed = stock_count <= most_remembered_pool;
    if (keyed) {
        uint64_t known = 0;
        if (memory.find(key, stocks, stock_count, &known)) {
            add_found(known);
            return;
        }
    }
    ++positions;
    const uint64_t found_before = found;
    if (frames.size() <= depth) frames.resize(depth + 1);
    Frame& fr = frames[depth];
    fr.next.clear();
    fr.stocks.clear();
    fr.gathered.clear();

    // The slots some pooled stock still holds.
    bool held[max_slots] = {};
    for (uint32_t k = 0; k < stock_count; ++k) {
        for (int i = 0; i < slots; ++i) held[i] = held[i] || stock_of(stocks[k], i) > 0;
    }
    // Near the end, only some drops can still clear the field.
    uint16_t columns[max_slots][4];
    for (auto& c : columns) std::fill(c, c + 4, static_cast<uint16_t>((1u << (last_column + 1)) - 1));
    if (left <= 3) {
        int wanted[5], drops_wanted[5];
        ShortRuns runs;
        dango_wanted(field, wanted, drops_wanted, &runs);
        for (auto& c : columns) std::fill(c, c + 4, static_cast<uint16_t>(0));
        bool any = false;
        for (uint32_t k = 0; k < stock_count; ++k) {
            uint16_t allowed[max_slots][4];
            next_columns(runs, stocks[k], left, allowed);
            for (int i = 0; i < slots; ++i) {
                for (int t = 0; t < 4; ++t) {
                    columns[i][t] |= allowed[i][t];
                    any = any || allowed[i][t] != 0;
                }
            }
        }
        if (!any) {
            if (keyed) memory.remember(key, stocks, stock_count, 0);
            return;
        }
    }
    constexpr size_t table_size = 1024;
    int16_t table[table_size];
    std::memset(table, 0, sizeof table);
    bool wins = false;
    for (int slot = 0; slot < slots && !stopped; ++slot) {
        if (!held[slot]) continue;
        // The drop is played from a stock that holds the slot; every pooled
        // stock has the same drops left, so the end test says the same.
        Position from;
        from.field = field;
        for (uint32_t k = 0; k < stock_count; ++k) {
            if (stock_of(stocks[k], slot) == 0) continue;
            for (int i = 0; i < max_slots; ++i) from.stock[i] = static_cast<int8_t>(i < slots ? stock_of(stocks[k], i) : 0);
            break;
        }
        for (int t = 0; t < tray.shape_count[slot] && !stopped; ++t) {
            const int turn = tray.shapes[slot][t];
            const Piece& piece = tray.turned[slot][turn];
            for (int column = 0; column <= last_column; ++column) {
                if ((columns[slot][t] & (1u << column)) == 0) continue;
                Next n;
                Position to;
                int removed[5] = {}, chain = 0;
                const int end = play_move(tray, from, slot, turn, column, to, &chain, removed);
                if (++drops > options->max_drops) {
                    stopped = true;
                    break;
                }
                // Lost: a dango left in the drop zone (or, after the last
                // drop, on the field).
                if (end == 2 && left > 1) continue;
                n.field = to.field;
                n.dango = dango + 4 - (removed[Red] + removed[Green] + removed[Blue] + removed[Magenta]);
                const bool met_now = chain >= options->min_chain;
                if (left == 1) {
                    if (end != 1) continue;
                    for (uint32_t k = 0; k < stock_count && !wins; ++k) {
                        wins = stock_of(stocks[k], slot) > 0 && (met_now || (stocks[k] & chain_met) != 0);
                    }
                    continue;
                }
                for (int col = Red; col <= Magenta; ++col) n.colours[col] = field_colours[col] - removed[col];
                for (int8_t v : piece.cells) ++n.colours[v];
                n.hash = hash_of(field_key(n.field));
                size_t at = n.hash & (table_size - 1);
                int index = -1;
                while (table[at] != 0) {
                    const Next& other = fr.next[static_cast<size_t>(table[at] - 1)];
                    if (other.hash == n.hash && std::memcmp(other.field.cells, n.field.cells, field_cells) == 0) {
                        index = table[at] - 1;
                        break;
                    }
                    at = (at + 1) & (table_size - 1);
                }
                if (index < 0) {
                    dango_wanted(n.field, n.wanted, n.drops);
                } else {
                    std::memcpy(n.wanted, fr.next[static_cast<size_t>(index)].wanted, sizeof n.wanted);
                    std::memcpy(n.drops, fr.next[static_cast<size_t>(index)].drops, sizeof n.drops);
                }
                for (uint32_t k = 0; k < stock_count; ++k) {
                    if (stock_of(stocks[k], slot) == 0) continue;
                    StockWord s = less_one(stocks[k], slot);
                    if (met_now) s |= chain_met;
                    if (stranded(n.colours, n.wanted, n.drops, s)) continue;
                    if (index < 0) {
                        index = static_cast<int>(fr.next.size());
                        n.order = dislike(n.field, n.dango);
                        fr.next.push_back(n);
                        table[at] = static_cast<int16_t>(index + 1);
                    }
                    fr.gathered.emplace_back(static_cast<uint32_t>(index), s);
                    if (++carried > 4 * options->max_drops) stopped = true;
                }
            }
        }
    }
    if (wins) add_found(1);
    if (stopped) return;

    // Pool the stocks of each next field.
    std::stable_sort(fr.gathered.begin(), fr.gathered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t g = 0; g < fr.gathered.size();) {
        const uint32_t index = fr.gathered[g].first;
        const uint32_t first = static_cast<uint32_t>(fr.stocks.size());
        while (g < fr.gathered.size() && fr.gathered[g].first == index) fr.stocks.push_back(fr.gathered[g++].second);
        Next& n = fr.next[index];
        n.first = first;
        n.count = pool(fr.stocks.data() + first, static_cast<uint32_t>(fr.stocks.size()) - first);
        fr.stocks.resize(first + n.count);
    }
    fr.order.resize(fr.next.size());
    for (uint32_t i = 0; i < fr.order.size(); ++i) fr.order[i] = i;
    std::stable_sort(fr.order.begin(), fr.order.end(),
                     [&](uint32_t a, uint32_t b) { return fr.next[a].order < fr.next[b].order; });
    for (size_t j = 0; j < frames[depth].order.size(); ++j) {
        const uint32_t i = frames[depth].order[j];
        // The frame's vectors may move while deeper frames are added: copy.
        const Next n = frames[depth].next[i];
        StockWord pooled[max_slots * 8];
        const uint32_t m = std::min<uint32_t>(n.count, max_slots * 8);
        std::copy_n(frames[depth].stocks.data() + n.first, m, pooled);
        if (n.count > m) {
            // More pooled stocks than a key holds: count them one at a time
            // would count shared ways twice, so count the whole pool unkeyed.
            std::vector<StockWord> all(frames[depth].stocks.begin() + n.first,
                                       frames[depth].stocks.begin() + n.first + n.count);
            count(n.field, n.colours, n.dango, all.data(), n.count, left - 1, depth + 1);
        } else {
            count(n.field, n.colours, n.dango, pooled, m, left - 1, depth + 1);
        }
        if (stopped) return;
    }
    if (keyed) memory.remember(key, stocks, stock_count, found - found_before);
}

}  // namespace

WayCount count_ways(const ChallengeLevel& level, const CountOptions& options) {
    WayCount result;
    const PieceSet& tray = level.tray;
    if (const char* problem = search_problem(level)) {
        result.message = problem;
        return result;
    }
    result.valid = true;

    Counter counter(options);
    counter.slots = tray.count;
    build_tray(level, counter.tray);
    StockWord root_stock = 0;
    int left = 0;
    for (int i = 0; i < tray.count; ++i) {
        root_stock |= static_cast<StockWord>(tray.pieces[i].stock) << (6 * i);
        left += tray.pieces[i].stock;
    }

    // The puzzle screen settles the field it is given before the first key.
    Position root;
    const int opening_chain = start_position(level, &root);
    const Field& field = root.field;
    if (opening_chain >= options.min_chain) root_stock |= chain_met;
    const int end = end_test(field, tray);
    if (end != 0) {
        // Won or lost as it stands: the one way is to drop nothing.
        result.ways = end == 1 && (root_stock & chain_met) != 0 ? 1 : 0;
        result.exact = true;
        return result;
    }
    int colours[5] = {};
    for (int c = Red; c <= Magenta; ++c) colours[c] = count_color(field, c);
    int wanted[5], drops_wanted[5];
    dango_wanted(field, wanted, drops_wanted);
    if (!counter.stranded(colours, wanted, drops_wanted, root_stock)) {
        counter.count(field, colours, count_dango(field), &root_stock, 1, left, 0);
    }
    result.ways = counter.found;
    result.exact = !counter.stopped;
    result.capped = counter.capped;
    result.drops = counter.drops;
    result.positions = counter.positions;
    return result;
}

}  // namespace solver
