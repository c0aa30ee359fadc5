// Level packs: making a pack of eight proven levels (the generator, the
// grading of every candidate, the solver's proof and the replay), the daily
// pack, and checking a pack of eight with tamafuri-solve --check.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "rules/challenge_levels.h"
#include "rules/pack.h"
#include "search/generate.h"
#include "search/solver.h"
#include "screens/solve_command.h"

namespace {

// Seeds 1 to 4 in turn: a pack's time depends on how soon eight levels of
// the band with few ways to win turn up, so one seed says little. The
// counters: the drops of the deepest level, the levels whose ways to win
// were counted to at most three, and the grade of the hardest level (in
// drops a person plays), each a mean over the packs.
void BM_GeneratePack(benchmark::State& state) {
    const auto difficulty = static_cast<solver::PackDifficulty>(state.range(0));
    uint64_t seed = 0;
    double deepest = 0, few = 0, hardest = 0;
    for (auto _ : state) {
        Pack pack;
        std::vector<solver::GeneratedLevel> levels;
        seed = seed % 4 + 1;
        if (!solver::generate_pack(seed, difficulty, "bench", &pack, &levels)) state.SkipWithError("no pack");
        int most = 0;
        for (const solver::GeneratedLevel& l : levels) {
            most = std::max(most, l.effort.drops);
            few += l.ways.exact && l.ways.ways <= 3;
        }
        deepest += most;
        hardest += static_cast<double>(levels.back().effort.effort) / 100;
    }
    state.counters["deepest_drops"] = benchmark::Counter(deepest, benchmark::Counter::kAvgIterations);
    state.counters["few_ways_levels"] = benchmark::Counter(few, benchmark::Counter::kAvgIterations);
    state.counters["hardest_grade"] = benchmark::Counter(hardest, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GeneratePack)->DenseRange(0, 2)->ArgNames({"difficulty"})->Iterations(4)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The daily packs of the first 16 days of January 2027, one an iteration,
// as the launcher and the page make them at start.
void BM_DailyPack(benchmark::State& state) {
    int day = 0;
    for (auto _ : state) {
        day = day % 16 + 1;
        char date[32];
        std::snprintf(date, sizeof date, "--daily=2027-01-%02d", day);
        const char* args[] = {"tamafuri-solve", "--generate", date};
        FILE* out = std::tmpfile();
        FILE* err = std::tmpfile();
        if (solver::solver_main(3, args, challenge_levels, out, err) != 0) state.SkipWithError("no daily pack");
        std::fclose(out);
        std::fclose(err);
    }
}
BENCHMARK(BM_DailyPack)->Iterations(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// --check of a file: a generated normal pack, and the challenge series
// exported as a pack.
void BM_CheckPack(benchmark::State& state) {
    const std::string path = "/tmp/tamafuri-bench-check-" + std::to_string(state.range(0)) + ".pack";
    {
        Pack pack;
        std::vector<solver::GeneratedLevel> levels;
        if (state.range(0) == 0) {
            solver::generate_pack(42, solver::PackDifficulty::Normal, "bench", &pack, &levels);
        } else {
            pack = Pack{};
            std::snprintf(pack.name, sizeof pack.name, "Challenge Series");
            pack.level_count = 8;
            for (int n = 0; n < 8; ++n) pack.levels[n] = challenge_levels[n];
        }
        const std::string text = format_pack(pack);
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    for (auto _ : state) {
        const char* args[] = {"tamafuri-solve", "--check", path.c_str()};
        FILE* out = std::tmpfile();
        FILE* err = std::tmpfile();
        if (solver::solver_main(3, args, challenge_levels, out, err) != 0) state.SkipWithError("check failed");
        std::fclose(out);
        std::fclose(err);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_CheckPack)->Arg(0)->Arg(1)->ArgNames({"series"})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
