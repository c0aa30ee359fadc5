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
#include "search/count.h"
#include "search/grade.h"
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
    LevelGrade grade;            // the first generator's measure (see generate_first_pack)
    EffortGrade effort;          // the grade of a person solving, with pack_grade_options
    WayCount ways;               // the distinct ways to win, with pack_count_options
    int chain_goal = 0;          // the chain the win must hold, or 0
    int built_chain = 0;         // the longest chain of the way the level was built
    std::vector<Drop> solution;  // the solver's, replayed through the rules
};

// How a pack is made. The bands of grade (effort, in hundredths of a drop,
// see grade.h) are those of the difficulties: easy below 30 drops a person
// plays on average, normal from 30 to 120, hard from 120 up (of the series,
// levels 1 and 2 grade as easy, 3 and 4 as normal, 5 to 8 as hard).
struct PackRequest {
    PackDifficulty difficulty = PackDifficulty::Normal;
    // Every level also asks for a chain of at least 3 somewhere in the win
    // (the longest its building set off, up to 5), proven by the solver.
    bool chain_goals = false;
};

// The grading and the counting a pack's levels get, the same on every
// machine: --check reports with the same options, so that its figures are
// the pack's own.
GradeOptions pack_grade_options();
CountOptions pack_count_options();

// Makes a pack of eight levels, each proven by the solver and replayed
// through the game's rules, whose grades rise strictly and lie in the
// difficulty's band. Levels are built for few ways to win: each step of
// the building is chosen by the ways it leaves, counted, so that they have
// one to three distinct ways (easy of 2 drops, normal and hard of 3); only
// when such levels run short does a pack take levels with more. A hard
// pack takes five of them and three levels 15 to 40 drops deep, with many
// ways, the deepest of 19 drops or more. False only if the generator could
// not find eight levels.
bool generate_pack(uint64_t seed, const PackRequest& request, const char* name, Pack* pack,
                   std::vector<GeneratedLevel>* levels);
// The same with no chain goals.
bool generate_pack(uint64_t seed, PackDifficulty difficulty, const char* name, Pack* pack,
                   std::vector<GeneratedLevel>* levels);

// The first generator, which made the packs before levels went deeper (and
// makes the daily packs of the dates before 2027-01-01, so that they stay
// the packs their players played): eight levels whose careful-player
// measures (LevelGrade) rise strictly, 2 to 6 drops each.
bool generate_first_pack(uint64_t seed, PackDifficulty difficulty, const char* name, Pack* pack,
                         std::vector<GeneratedLevel>* levels);
// The daily pack's own profile: levels of 2 and 3 drops with few ways to
// win, from the bands of easy and normal, quick enough to be made as the
// game starts.
bool generate_daily_pack(uint64_t seed, const char* name, Pack* pack, std::vector<GeneratedLevel>* levels);

// The comment line written above each level made by the first generator.
std::string grade_comment(const LevelGrade& grade);
// The comment lines written above each level made today.
std::string level_comment(const GeneratedLevel& level);

// The seed of the daily pack of a date (year, month 1-12, day 1-31).
uint64_t daily_seed(int year, int month, int day);

}  // namespace solver
