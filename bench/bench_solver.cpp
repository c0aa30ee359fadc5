// The walkthrough solver on the eight challenge levels: time per level and
// positions searched, and the whole series at once.
#include <benchmark/benchmark.h>

#include "rules/challenge_levels.h"
#include "search/solver.h"

namespace {

// The result is declared outside the loop, so the check and counters below read the last
// iteration's solution without being part of the timed work.
void BM_SolveLevel(benchmark::State& state) {
    // The argument counts levels from 1 while the array counts from 0: argument 8 solves
    // challenge_levels[7].
    const int number = static_cast<int>(state.range(0));
    solver::Solution sol;
    for (auto _ : state) {
        sol = solver::solve_level(challenge_levels[number - 1], solver::Options{});
        benchmark::DoNotOptimize(sol.drops.data());
    }
    if (sol.verdict != solver::Verdict::Winnable) state.SkipWithError("level not solved");
    state.counters["positions"] = static_cast<double>(sol.positions);
    state.counters["drops"] = static_cast<double>(sol.drops.size());
    state.counters["best_chain"] = sol.best_chain;
    // The library multiplies this value by the iteration count before dividing by the time, so one
    // solve's count is given: 1000 positions over 10 iterations in 2 s reads 5000 per second.
    state.counters["positions_per_s"] =
        benchmark::Counter(static_cast<double>(sol.positions), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SolveLevel)->DenseRange(1, 8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SolveAllLevels(benchmark::State& state) {
    uint64_t positions = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter holds one pass over the levels instead of growing
        // with the iteration count.
        positions = 0;
        for (const ChallengeLevel& level : challenge_levels) {
            const solver::Solution sol = solver::solve_level(level, solver::Options{});
            if (sol.verdict != solver::Verdict::Winnable) state.SkipWithError("a level was not solved");
            positions += sol.positions;
        }
    }
    state.counters["positions"] = static_cast<double>(positions);
}
BENCHMARK(BM_SolveAllLevels)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
