// The command line of tamafuri-solve, over the search (search/) and the
// watch screen (watch.h). tools/tamafuri-solve.cpp runs it on the challenge
// series, the page's entry point runs it for ?watch=, the tests run it in
// their own process. Like watch.cpp it is not part of the game binary.
#pragma once

#include <cstdio>

#include "rules/challenge_levels.h"

namespace solver {

// The whole command line over a table of eight levels. Returns the exit
// status: 0 every asked level solved (or, with --watch, the show ended), 1
// some level proven unwinnable, 2 bad arguments, 3 a level that cannot be
// searched, 4 no window for --watch.
int solver_main(int argc, const char* const* argv, const ChallengeLevel* levels, FILE* out, FILE* err);

}  // namespace solver
