// Helpers shared by the solver's tests: each real level's solution, found
// once, what the puzzle screen showed of a game's chains, and the command
// line run in-process.
#pragma once

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <utility>
#include <map>
#include <string>
#include <vector>

#include "rules/challenge_levels.h"
#include "platform/headless/headless.h"
#include "screens/watch.h"
#include "search/solver.h"
#include "screens/solve_command.h"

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

// What tamafuri-solve printed and returned for a command line (the program
// name is added), run in this process on a table of levels.
struct ToolRun {
    int status;
    std::string out, err;
};

inline ToolRun run_tool(std::vector<const char*> args, const ChallengeLevel* levels = challenge_levels) {
    args.insert(args.begin(), "tamafuri-solve");
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    ToolRun r;
    r.status = solver::solver_main(static_cast<int>(args.size()), args.data(), levels, out, err);
    for (auto [file, text] : {std::pair{out, &r.out}, std::pair{err, &r.err}}) {
        std::rewind(file);
        int c;
        while ((c = std::fgetc(file)) != EOF) text->push_back(static_cast<char>(c));
        std::fclose(file);
    }
    return r;
}

}  // namespace solver_fixture
