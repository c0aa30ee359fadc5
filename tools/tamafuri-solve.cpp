// tamafuri-solve: a walkthrough for the challenge series. Prints for each
// level a winning sequence of drops a player can follow, or proves that the
// level cannot be won; also makes, checks and solves level packs. The
// command line is screens/solve_command.cpp, the search search/.
#include <cstdio>

#include "rules/challenge_levels.h"
#include "screens/solve_command.h"

int main(int argc, char** argv) {
    return solver::solver_main(argc, argv, challenge_levels, stdout, stderr);
}
