// The walkthrough solver for the challenge series: finds a winning sequence
// of drops for a level, or proves by exhaustive search that none exists.
// Every drop is played with the game's own rules, through the search core
// (core.h): drop_piece, settle_field, rotate_clockwise and end_test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "rules/challenge_levels.h"

namespace solver {

// One drop as a player makes it.
struct Drop {
    int slot;      // tray slot, 0 at the top
    int turns;     // Up presses (clockwise turns) after taking the piece,
                   // counted from the orientation it has at that moment
    int column;    // drop_column of the left half, 0..8
    int chain;     // removal steps the drop sets off
};

enum class Verdict : uint8_t {
    Winnable,    // drops hold a winning sequence
    Unwinnable,  // proven by exhaustive search
    Invalid,     // the level cannot be searched (see message), or not
                 // within the search's bound
};

struct Solution {
    Verdict verdict = Verdict::Invalid;
    std::vector<Drop> drops;
    int best_chain = 0;        // the best chain of the sequence
    int opening_chain = 0;     // removals of an unsettled initial field
    uint64_t positions = 0;    // drops simulated while searching
    double seconds = 0;
    const char* message = "";  // why a level is Invalid
};

// Positions a search may play before it gives a level up.
constexpr uint64_t default_max_positions = 5'000'000;

struct Options {
    // Extra seconds spent after the first win looking for a sequence with a
    // longer best chain; 0 returns the first win found.
    double best_chain_seconds = 0;
    // Where progress lines go once a level has taken more than a second;
    // nullptr for none.
    FILE* progress = nullptr;
    int level_number = 0;  // named in progress lines
    // Skips the beam search and goes straight to the exhaustive search.
    bool exhaustive_only = false;
    // The bound on the search: a level that needs more positions than
    // this to be won or proven lost is given up as Invalid. Every level
    // of the series takes under 100,000; the exhaustive search remembers
    // at most two million lost positions, so that time and memory stay
    // bounded for any level the pack reader accepts.
    uint64_t max_positions = default_max_positions;
    // A win counts only when some drop of it sets off a chain of at least
    // this many removal steps (a pack level's chain goal); 0 asks for
    // nothing beyond the win.
    int min_chain = 0;
};

Solution solve_level(const ChallengeLevel& level, const Options& options);

// Plays the drops from the level's start with the game's rules, the way the
// puzzle screen would: returns end_test's verdict after the last drop
// (1 won, 2 lost, 0 still going), or -1 when a drop is impossible (stock 0,
// slot or column out of range) or the game ended before the last drop.
// best_chain, when given, receives the best chain of the game.
int replay(const ChallengeLevel& level, const std::vector<Drop>& drops, int* best_chain);

}  // namespace solver
