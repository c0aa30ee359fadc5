// The walkthrough solver for the challenge series: finds a winning sequence
// of drops for a level, or proves by exhaustive search that none exists.
// Every drop is played with the game's own rules: drop_piece, settle_step,
// rotate_clockwise and end_test.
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
    Invalid,     // the level cannot be searched (see message)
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
};

Solution solve_level(const ChallengeLevel& level, const Options& options);

// Plays the drops from the level's start with the game's rules, the way the
// puzzle screen would: returns end_test's verdict after the last drop
// (1 won, 2 lost, 0 still going), or -1 when a drop is impossible (stock 0,
// slot or column out of range) or the game ended before the last drop.
// best_chain, when given, receives the best chain of the game.
int replay(const ChallengeLevel& level, const std::vector<Drop>& drops, int* best_chain);

// The key presses (key codes of platform.h, one key per press) that play the
// drops on the puzzle screen from its start: Up and Down move the tray
// cursor from where the last drop left it and Enter takes the piece; Up
// turns it clockwise (three turns are one Down, counter-clockwise), Left and
// Right move it from the column of the last drop and Enter drops it. The
// confirmation of the end message is the player's, not included.
std::vector<int> drop_presses(const std::vector<Drop>& drops);

// Plays the level's puzzle screen in the game window on a copy of the level,
// with the player's settings read from the working directory, while the
// presses are played one every pace_ms through the kit's input path
// (autoplay.h). Writes nothing to the saves. Returns 0 when the show has
// ended (the end message confirmed, the player's own press, or the window
// closed), -1 when the window cannot be opened.
int watch_in_window(const ChallengeLevel& level, const std::vector<int>& presses, int pace_ms);

// The whole command line of tamafuri-solve over a table of eight levels.
// Returns the exit status: 0 every asked level solved (or, with --watch, the
// show ended), 1 some level proven unwinnable, 2 bad arguments, 3 a level
// that cannot be searched.
int solver_main(int argc, const char* const* argv, const ChallengeLevel* levels, FILE* out,
                FILE* err);

}  // namespace solver
