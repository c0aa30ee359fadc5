// Helpers shared by the solver's tests: each real level's solution, found
// once, and what the puzzle screen showed of a game's chains.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "modes/challenge_levels.h"
#include "platform/headless.h"
#include "tools/solver/solver.h"

namespace solver_fixture {

// The solution of each real level, found once and shared by the tests.
inline const solver::Solution& solution_of(int number) {
    static std::map<int, solver::Solution> found;
    auto it = found.find(number);
    if (it == found.end()) {
        it = found.emplace(number, solver::solve_level(challenge_levels[number - 1], solver::Options{})).first;
    }
    return it->second;
}

// The number after `label` in a text of the frame, or -1.
inline int counter(const headless::Frame& f, const char* label) {
    const std::string prefix = headless::sjis(label);
    for (const TextRecord& t : f.texts) {
        if (t.text.compare(0, prefix.size(), prefix) == 0) return std::stoi(t.text.substr(prefix.size()));
    }
    return -1;
}

// The chain each drop set off as the puzzle screen showed it: the largest
// "current chain" among the frames drawn while the move counter shows k.
inline std::vector<int> shown_chains(size_t drops) {
    std::vector<int> chains(drops + 1, 0);
    for (const headless::Frame& f : headless::frames()) {
        const int moves = counter(f, "現在の手数:");
        const int chain = counter(f, "現在の連鎖数:");
        if (moves < 0 || chain < 0 || moves > static_cast<int>(drops)) continue;
        chains[moves] = std::max(chains[moves], chain);
    }
    return chains;
}

}  // namespace solver_fixture
