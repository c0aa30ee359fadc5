// Counting the ways to win: the challenge series, each level within the
// default budget (exact for the small ones, a lower bound for the rest), and
// levels of six drops as the generator made them for hard packs, which the
// budget of about 2 s must bound.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "rules/challenge_levels.h"
#include "rules/pack.h"
#include "search/count.h"

namespace {

void report(benchmark::State& state, const solver::WayCount& c) {
    if (!c.valid) state.SkipWithError(c.message);
    state.counters["ways"] = static_cast<double>(c.ways);
    state.counters["exact"] = c.exact ? 1 : 0;
    state.counters["drops"] = static_cast<double>(c.drops);
    state.counters["positions"] = static_cast<double>(c.positions);
}

void BM_CountSeriesLevel(benchmark::State& state) {
    const ChallengeLevel& level = challenge_levels[state.range(0) - 1];
    solver::WayCount c;
    for (auto _ : state) {
        c = solver::count_ways(level, solver::CountOptions{});
        benchmark::DoNotOptimize(c.ways);
    }
    report(state, c);
}
BENCHMARK(BM_CountSeriesLevel)->DenseRange(1, 8)->ArgNames({"level"})->Unit(benchmark::kMillisecond)->UseRealTime();

// Four levels of six drops (13 rows from the top, then the pieces), from
// hard packs of the generator before it went deeper: seeds 6, 30, 4 and 8.
const char* const six_drops[4][2] = {
    {".......... .......... .......... .......... .......... .......... .......... ........BG ........BG "
     "...M....GM B..B.R.BBM B.BB.M.RRM GBGRMR.RBB",
     "BB/BR 2, BB/MM 2, GG/BB 2"},
    {".......... .......... .......... .......... .......... .......... .......... .......... ..B....... "
     ".RB..G..BB .RG..G..RB BGB.BG..GR GGB.RR..GG",
     "RB/BR 3, BB/BG 3"},
    {".......... .......... .......... .......... .......... .......... .........M .........R ........RR "
     ".....G..MG .....M..MG ..GBBR..BB RGGBRR..GB",
     "RR/RG 1, MM/RM 2, MM/GG 1, GG/GB 2"},
    {".......... .......... .......... .......... .......... .......... .......... .......... B.B....... "
     "B.B......M R.MMR....R RBMRB.MR.R BBRBBRMR.M",
     "RR/RB 3, RR/MM 3"},
};

ChallengeLevel six_drop_level(int n) {
    std::string text = "tamafuri-pack 1\nname: six drops\nlevel 1\n";
    for (const char* c = six_drops[n][0]; *c != '\0'; ++c) text += *c == ' ' ? '\n' : *c;
    text += '\n';
    std::string pieces = six_drops[n][1];
    for (size_t at = 0; at < pieces.size();) {
        size_t end = pieces.find(", ", at);
        if (end == std::string::npos) end = pieces.size();
        text += "piece " + pieces.substr(at, end - at) + "\n";
        at = end + 2;
    }
    Pack pack;
    PackError e;
    if (parse_pack(text.data(), text.size(), &pack, &e) != 0) return ChallengeLevel{};
    return pack.levels[0];
}

void BM_CountSixDrops(benchmark::State& state) {
    const ChallengeLevel level = six_drop_level(static_cast<int>(state.range(0)));
    solver::WayCount c;
    for (auto _ : state) {
        c = solver::count_ways(level, solver::CountOptions{});
        benchmark::DoNotOptimize(c.ways);
    }
    report(state, c);
}
BENCHMARK(BM_CountSixDrops)->DenseRange(0, 3)->ArgNames({"level"})->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with budget enough to finish, for the two that can.
void BM_CountSixDropsInFull(benchmark::State& state) {
    const ChallengeLevel level = six_drop_level(static_cast<int>(state.range(0)));
    solver::CountOptions options;
    options.max_drops = 20'000'000;
    solver::WayCount c;
    for (auto _ : state) {
        c = solver::count_ways(level, options);
        benchmark::DoNotOptimize(c.ways);
    }
    report(state, c);
}
BENCHMARK(BM_CountSixDropsInFull)->Arg(0)->Arg(1)->ArgNames({"level"})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
