// The search core: what every search over a level's drops shares, built on
// the game's own rules (rules/puzzle.h). The walkthrough solver
// (solver.h) and the generator's careful player (generate.h) are two
// searches over it; a new search takes the same pieces:
//
//   Tray tray;             build_tray(level, tray);      the pieces and their turns
//   Position root;         start_position(level, &root); the field as play starts
//   for_each_move(tray, p, [&](int slot, int turn, int column) { ...; return true; });
//   play_move(tray, p, slot, turn, column, child, &chain, removed);  drop + settle + end test
//   key_of(child, tray.count), KeyHash                   exact position key and its hash
//   (hashed_key_of, HashedKeyHash: the same, the hash worked out once)
//   Budget budget; budget.spend()                        a bound on positions and time
//
// Every move is played by drop_piece and settle_field, which give exactly
// what the puzzle screen's drop and settle_step give.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "rules/challenge_levels.h"
#include "rules/puzzle.h"

namespace solver {

constexpr int max_slots = tray_slots;
constexpr int max_stock = 63;  // six bits of a position key

// What keeps a level from being searched (a tray of 1 to 8 pieces of four
// dango, stocks 0 to 63, field cells empty or a dango), or nullptr.
const char* search_problem(const ChallengeLevel& level);

// A position between drops: the field (settled, rows 0 and 1 empty, once
// play has started) and the stock left in each slot; slots not in use hold 0.
struct Position {
    Field field;
    int8_t stock[max_slots];
};

// The level's tray as a search sees it.
struct Tray {
    PieceSet pieces;  // as the level gives them
    int count = 0;
    Piece turned[max_slots][4];      // piece i after k clockwise turns
    int shapes[max_slots][4];        // the turns that give distinct cells, fewest first
    int shape_count[max_slots] = {};
    int colours[max_slots][5] = {};  // dango of each colour in piece i
};

// The tray of a level that search_problem accepts.
void build_tray(const ChallengeLevel& level, Tray& tray);

// The position of the first drop: the level's field settled as the puzzle
// screen settles it before it reads a key, and the level's stocks. Returns
// the chain of that settling.
int start_position(const ChallengeLevel& level, Position* root);

// A move: tray slot, clockwise turns from the level's orientation, column;
// and the chain it set off.
struct Move {
    uint8_t slot, turn, column, chain;
};

// Calls visit(slot, turn, column) for every move from p, in the one order
// every search uses: slots from the top (those with stock left), each
// piece's distinct turns, columns from the left. Stops, returning false, as
// soon as visit returns false.
template <class Visit>
bool for_each_move(const Tray& tray, const Position& p, Visit&& visit) {
    for (int slot = 0; slot < tray.count; ++slot) {
        if (p.stock[slot] == 0) continue;
        for (int t = 0; t < tray.shape_count[slot]; ++t) {
            for (int column = 0; column <= last_drop_column; ++column) {
                if (!visit(slot, tray.shapes[slot][t], column)) return false;
            }
        }
    }
    return true;
}

// Plays one move from `from` into `to` with the game's rules: the piece
// turned, dropped and settled, one stock used. *chain receives the drop's
// chain; removed[colour], when given, gains the dango removed. Returns
// end_test's verdict of the settled field: 0 goes on, 1 won, 2 lost.
int play_move(const Tray& tray, const Position& from, int slot, int turn, int column, Position& to, int* chain,
              int removed[5] = nullptr);

// What a careful player likes least in a field: dango left (`dango` of
// them), then tall columns (the squares of the column heights added up).
int dislike(const Field& f, int dango);

// The dango of each colour still in play: on the field and in the stocks.
void colour_totals(const Tray& tray, const Position& p, int totals[5]);
// A colour with one to three dango left in all can never form a group of
// four: a position with such totals cannot be won.
bool stranded(const int totals[5]);
bool colour_stranded(const Tray& tray, const Position& p);
// True when no drop from p on can set off a chain of min_chain: each of its
// removal steps takes four dango or more, all of them on the field when the
// drop's piece lands, and the field can only have gained four a drop.
bool chain_out_of_reach(const Tray& tray, const Position& p, int min_chain);

// A position packed exactly into 378 bits: three bits for each of the 110
// cells below the drop zone, then six bits for each stock in use. Two
// positions of one level have the same key exactly when they are the same.
// A search for a win that holds a chain goal (solver::Options::min_chain)
// tells a position whose goal is already met from the same one without:
// goal_met sets the key's last bit, which no position uses.
struct Key {
    uint64_t w[6];
    bool operator==(const Key& o) const { return std::memcmp(w, o.w, sizeof w) == 0; }
};
Key key_of(const Position& p, int count, bool goal_met = false);
uint64_t hash_of(const Key& key);
struct KeyHash {
    size_t operator()(const Key& k) const { return static_cast<size_t>(hash_of(k)); }
};
// A key with its hash worked out once, for a search that looks the same key
// up in more than one table.
struct HashedKey {
    Key key;
    uint64_t hash;
    bool operator==(const HashedKey& o) const { return hash == o.hash && key == o.key; }
};
inline HashedKey hashed_key_of(const Position& p, int count, bool goal_met = false) {
    const Key k = key_of(p, count, goal_met);
    return {k, hash_of(k)};
}
struct HashedKeyHash {
    size_t operator()(const HashedKey& k) const { return static_cast<size_t>(k.hash); }
};

// A bound on a search, and its progress lines. spend() counts one position
// and says whether the search may go on: it stops for good once more than
// max_positions were counted (0: no bound), or, looked at every 4096
// positions, once the deadline has passed.
struct Budget {
    using Clock = std::chrono::steady_clock;

    uint64_t positions = 0;
    uint64_t max_positions = 0;
    bool has_deadline = false;
    Clock::time_point deadline;
    bool over_positions = false;  // more than max_positions
    bool over_time = false;       // past the deadline

    // Where a line goes once a search has run a second, and then every
    // second; nullptr for none.
    FILE* progress = nullptr;
    int level_number = 0;  // named in progress lines
    const char* stage = "";
    Clock::time_point start = Clock::now();
    Clock::time_point last_report = start;

    bool spent() const { return over_positions || over_time; }
    bool spend() {
        ++positions;
        if (max_positions != 0 && positions > max_positions) over_positions = true;
        if ((positions & 0xFFF) == 0) look_at_clock();
        return !spent();
    }
    double seconds() const;

private:
    void look_at_clock();
};

}  // namespace solver
