// How hard a level is for a person: a model of someone solving it.
//
// The person plays the level drop by drop and, at each step, looks at the
// plausible drops: those that neither lose at once nor leave a colour with
// one to three dango in all (field and stocks), which can never be cleared.
// Not knowing which of them are right, they try plausible drops in no
// particular order until one keeps the level winnable. A wrong drop costs
// the drops it takes to show: the person plays on from it, the natural drop
// each time (the fewest dango left, then the lowest columns), until no
// plausible drop is left. The right drop costs itself and what must be seen
// ahead to know it for right: the drops until its own dango are gone.
//
// The grade is what that person plays, on average, to win. For each step of
// the way through, with b plausible drops of which w are right,
//
//     1 + ahead  +  (b - w) / (w + 1) * reach
//
// where (b - w) / (w + 1) is the number of wrong drops met before the first
// right one when trying at random, and reach how far those wrong drops go
// before they show; the grade adds up the steps.
//
// Which drops are right is judged by a competent player's search (a beam
// with a liking for few dango, groups of four, low columns and stocks used
// evenly) on an even spread of the plausible drops, a fixed number over the
// whole level: w is b times the share found right over the whole level, at
// least 1 (the drop the way through takes). The reach of a step is that of
// its wrong drops judged, or of all the level's when none was.
//
// A level with a chain goal (GradeOptions::min_chain) is won only when some
// drop, or the settling of the field given, has set off a chain that long:
// a drop is right when such a win can follow it, the way through holds one,
// and a field emptied without the goal is as lost as any other: a wrong drop
// can go on to the last. The competent player, until the goal is met, likes
// a longer chain so far and groups of three to set off, and gives up where
// too few dango are left to make that chain.
//
// Everything is counted in drops and decided with integers, and the search
// is bounded by a number of drops played, so that a level gets the same
// grade on every machine.
#pragma once

#include <cstdint>
#include <vector>

#include "rules/challenge_levels.h"

namespace solver {

struct GradeOptions {
    int sample = 120;                 // plausible drops judged over the level, about
    int beam_width = 16;              // the competent player's search, first
    int widest_beam = 64;             // and at its widest, four times wider each try
    uint64_t max_drops = 40'000'000;  // drops the grading may play in all
    int min_chain = 0;                // the chain a win must hold (a pack level's goal); 0 none
};

// One step of the way through, as the person meets it.
struct GradeStep {
    int plausible = 0;  // plausible drops
    int judged = 0;     // of them judged
    int right = 0;      // of those judged, right
    int reach = 0;      // the drops the wrong ones judged went, added up
    int ahead = 0;      // drops until the right drop's own dango are gone
    // The drop the way through takes: tray slot, clockwise turns from the
    // piece as the level gives it, column.
    int slot = 0, turn = 0, column = 0;
};

struct EffortGrade {
    int drops = 0;   // the stocks added up: the drops a win takes
    int dango = 0;   // on the field at the start
    int pieces = 0;  // in the tray
    // What a person plays, on average, to win, in hundredths of a drop.
    int64_t effort = 0;
    // Its parts: the plausible drops of a step (mean over the steps with a
    // choice), how far a wrong drop goes before it shows (mean), what must
    // be seen ahead of the right drop (mean over the steps), in hundredths;
    // and the per cent of plausible drops found right.
    int plausible = 0;
    int reach = 0;
    int ahead = 0;
    int right = 0;
    uint64_t played = 0;     // drops played to grade the level
    bool complete = true;    // false: the budget ran out, drops left unjudged
    std::vector<GradeStep> steps;  // the way through, drop by drop
};

// Grades a level. False when it cannot be won, as far as the competent
// player's search can tell within the budget, or it is no level (no pieces,
// bad cells or stocks).
bool grade_effort(const ChallengeLevel& level, const GradeOptions& options, EffortGrade* grade);

}  // namespace solver
