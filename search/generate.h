// The level generator: packs of eight new challenge levels, each proven
// winnable, graded by how many dead ends a careful player meets before the
// win, and ordered from the easiest to the hardest. The same seed and difficulty
// give the same pack, byte for byte, on every machine: the generator draws
// from its own 64-bit generator and decides with integers only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rules/pack.h"
#include "search/solver.h"

namespace solver {

enum class PackDifficulty : int8_t { Easy = 0, Normal = 1, Hard = 2 };

// The grade of one level. The measure of difficulty is the number of dead
// ends a careful player meets before the win: a player who looks at every
// drop that does not lose at once nor leaves a colour with one to three
// dango in all (field and stocks), tries first the ones that leave the
// fewest dango (then the lowest sum of squared column heights; then slot,
// turn and column order, turns counted from the piece as the level gives it),
// goes back when a position turns out to be lost, and remembers the
// positions found lost. The dead ends are the positions that player enters
// that are not on the way to the win. 0 means that the most obvious drop
// is right every time.
struct LevelGrade {
    int drops = 0;           // the drops a win takes: the stocks added up
    int dango = 0;           // on the field at the start
    int pieces = 0;          // pieces in the tray
    int measure = 0;         // dead ends, see above
    int best_chain = 0;      // the longest chain of a drop on the careful player's win
    uint64_t positions = 0;  // positions the careful player entered
};

// Grades a level. False when the careful player would enter more than
// position_cap positions, or finds no win at all.
bool grade_level(const ChallengeLevel& level, uint64_t position_cap, LevelGrade* grade);

// A level is trivial when a single drop wins it, when its field holds fewer
// than eight dango, or when the careful player meets no dead end.
bool is_trivial(const LevelGrade& grade);

struct GeneratedLevel {
    ChallengeLevel level;
    LevelGrade grade;
    std::vector<Drop> solution;  // the solver's, replayed through the rules
};

// Makes a pack of eight levels whose measures rise strictly, each proven
// by the solver and replayed through the game's rules. False only if the
// generator could not find eight levels (it always has so far).
bool generate_pack(uint64_t seed, PackDifficulty difficulty, const char* name, Pack* pack,
                   std::vector<GeneratedLevel>* levels);

// The comment line written above each generated level.
std::string grade_comment(const LevelGrade& grade);

// The seed of the daily pack of a date (year, month 1-12, day 1-31).
uint64_t daily_seed(int year, int month, int day);

}  // namespace solver
