// Speed of the settling steps and of drawing the puzzle screen's frame.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "platform/canvas.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rules/field.h"
#include "rules/puzzle.h"
#include "screens/puzzle_screen.h"

namespace {

// A full field of random colours with no group of four: every one of the
// 130 cells is walked and nothing is removed.
Field full_settled_field() {
    std::mt19937 rng(7);
    for (;;) {
        Field f{};
        for (int8_t& cell : f.cells) cell = static_cast<int8_t>(1 + rng() % 4);
        Field probe = f;
        if (settle_step(probe) == Settled) return f;
    }
}

// Full of random colours, groups included: the step removes them.
Field full_random_field() {
    std::mt19937 rng(11);
    Field f{};
    for (int8_t& cell : f.cells) cell = static_cast<int8_t>(1 + rng() % 4);
    return f;
}

// 60 dango dropped at random cells, floating where they land.
std::vector<Field> random_fields(int count, int dango) {
    std::mt19937 rng(3);
    std::vector<Field> out;
    for (int k = 0; k < count; ++k) {
        Field f{};
        for (int placed = 0; placed < dango;) {
            const int n = static_cast<int>(rng() % field_cells);
            if (f.cells[n] != Empty) continue;
            f.cells[n] = static_cast<int8_t>(1 + rng() % 4);
            ++placed;
        }
        out.push_back(f);
    }
    return out;
}

void BM_SettleStepFullFieldSettled(benchmark::State& state) {
    Field f = full_settled_field();
    for (auto _ : state) {
        benchmark::DoNotOptimize(settle_step(f));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SettleStepFullFieldSettled);

void BM_SettleStepFullFieldRemoving(benchmark::State& state) {
    const Field start = full_random_field();
    for (auto _ : state) {
        Field f = start;
        benchmark::DoNotOptimize(settle_step(f));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SettleStepFullFieldRemoving);

// A whole settle of a random 60-dango field; items are settling steps.
void BM_SettleRandom60(benchmark::State& state) {
    const std::vector<Field> fields = random_fields(256, 60);
    size_t k = 0;
    int64_t steps = 0;
    for (auto _ : state) {
        Field f = fields[k++ % fields.size()];
        for (;;) {
            ++steps;
            if (settle_step(f) == Settled) break;
        }
        benchmark::DoNotOptimize(f);
    }
    state.SetItemsProcessed(steps);
    state.counters["steps_per_settle"] =
        benchmark::Counter(static_cast<double>(steps) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SettleRandom60);

// The busiest frame: every cell filled, eight pieces in the tray, wide
// counters and the lost message. Drawn into the canvas as the game does,
// with the test record switched off (argument 0) or on (1).
void BM_DrawBusiestFrame(benchmark::State& state) {
    headless::reset();
    if (platform_init() != 0) {
        state.SkipWithError("no window");
        return;
    }
    draw_record_enable(state.range(0) != 0);
    const Field field = full_random_field();
    PieceSet pieces{};
    pieces.count = 8;
    for (int l = 0; l < 8; ++l) {
        for (int i = 0; i < 4; ++i) pieces.pieces[l].cells[i] = static_cast<int8_t>(1 + (l + i) % 4);
        pieces.pieces[l].stock = l % 2 ? -1 : 1234567 * l;
    }
    PuzzleView view{};
    view.state = Positioning;
    view.tray_index = 7;
    view.drop_column = 8;
    view.moves = 2147483647;
    view.chain = 123456789;
    view.best_chain = 987654321;
    for (auto _ : state) {
        draw_puzzle_frame(field, pieces, view, 2);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(canvas().px[0]);
}
BENCHMARK(BM_DrawBusiestFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
