// Counting the ways to win a level. Two ways are the same when they pass
// through the same fields: the sequence of settled fields after each drop,
// not the drops that made them, tells one way from another. Turning a piece
// into cells it already shows, two slots holding the same piece, or two
// drops that leave the same field after their chains are one way.
//
// The count follows every line of drops, played with the game's rules,
// except those that cannot win: a drop that loses at once, and a position
// where some colour can never be cleared, because one to three dango of it
// are left in all (field and stocks), or the field's dango of it lie in
// runs of neighbouring columns too short for a group that the dango still
// to come cannot all reach (they never leave their column). It remembers
// what each position it has finished counts. Its budget is a number of
// drops played, so that the same level gives the same answer on every
// machine (under 2 s on the machine this was written on); when the budget
// runs out, the ways found so far are a proven lower bound: each was played
// to its win.
#pragma once

#include <cstdint>

#include "rules/challenge_levels.h"

namespace solver {

struct CountOptions {
    // Drops the count may play before it stops with a lower bound.
    uint64_t max_drops = 2'000'000;
    // Stops as soon as more than this many ways are known (a lower bound
    // above it is then all the caller learns). UINT64_MAX counts them all.
    uint64_t stop_above = UINT64_MAX;
    // Only ways in which some drop sets off a chain of at least this many
    // removal steps count (the settling of an unsettled starting field
    // counts as a drop would, as the puzzle screen's best chain does); 0
    // asks for nothing beyond the win.
    int min_chain = 0;
    // Positions remembered at most; past this many, further positions are
    // counted again when met again (slower, never wrong).
    uint32_t max_remembered = 1u << 20;
};

struct WayCount {
    bool valid = false;      // false: the level cannot be counted (see message)
    uint64_t ways = 0;       // exact when `exact`, otherwise a proven lower bound
    bool exact = false;      // every line was followed to its end
    bool capped = false;     // stopped because more than stop_above ways were known
    uint64_t drops = 0;      // drops played
    uint64_t positions = 0;  // positions counted (a field and the stocks left)
    const char* message = "";
};

WayCount count_ways(const ChallengeLevel& level, const CountOptions& options);

}  // namespace solver
