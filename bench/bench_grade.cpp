// Grading a level by the person-solving model: each level of the challenge
// series with the default options.
#include <benchmark/benchmark.h>

#include "rules/challenge_levels.h"
#include "search/grade.h"

namespace {

void BM_GradeSeriesLevel(benchmark::State& state) {
    const ChallengeLevel& level = challenge_levels[state.range(0) - 1];
    solver::EffortGrade g;
    for (auto _ : state) {
        if (!solver::grade_effort(level, solver::GradeOptions{}, &g)) state.SkipWithError("no grade");
        benchmark::DoNotOptimize(g.effort);
    }
    state.counters["effort"] = static_cast<double>(g.effort) / 100;
    state.counters["played"] = static_cast<double>(g.played);
}
BENCHMARK(BM_GradeSeriesLevel)->DenseRange(1, 8)->ArgNames({"level"})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
