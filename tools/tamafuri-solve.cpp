// tamafuri-solve: a walkthrough for the challenge series. Prints for each
// level a winning sequence of drops a player can follow, or proves that the
// level cannot be won.
#include <cstdio>

#include "rules/challenge_levels.h"
#include "search/solver.h"

int main(int argc, char** argv) {
    return solver::solver_main(argc, argv, challenge_levels, stdout, stderr);
}
