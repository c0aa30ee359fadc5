// Presenting a frame with the fill scaling: the copy of the 640 x 480 canvas
// onto a window surface at common full-screen sizes (the column map is made
// once per size, as in the game).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/canvas.h"
#include "platform/platform.h"
#include "platform/scale.h"

namespace {

void fill_present(benchmark::State& state) {
    const int sw = static_cast<int>(state.range(0)), sh = static_cast<int>(state.range(1));
    std::vector<uint32_t> surface(static_cast<size_t>(sw) * sh);
    for (int i = 0; i < screen_width * screen_height; i++)
        canvas().px[i] = (static_cast<uint32_t>(i) * 2654435761u) & 0xffffff;
    auto map = std::make_unique<FillMap>();
    const FillRect r = fill_rect(sw, sh);
    for (auto _ : state) {
        fill_copy_xrgb(canvas().px, reinterpret_cast<uint8_t*>(surface.data()), sw * 4, r, *map, 0);
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * r.w * r.h * 4);
}
BENCHMARK(fill_present)->Args({1366, 768})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);

}  // namespace
