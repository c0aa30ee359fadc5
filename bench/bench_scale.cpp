// Presenting a frame with the fill scaling: the copy of the 640 x 480 canvas
// onto a window surface at common full-screen sizes (the column map is made
// once per size, as in the game). And what a frame costs when only what
// changed is copied: finding the changed parts, and copying them at 1x, at
// the whole-number factors of full HD and 4K, and filling 4K.
#include <benchmark/benchmark.h>

#include <algorithm>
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

// The same copy at the whole-number factors of full HD (2x) and 4K (4x).
void whole_present(benchmark::State& state) {
    const int sw = static_cast<int>(state.range(0)), sh = static_cast<int>(state.range(1));
    std::vector<uint32_t> surface(static_cast<size_t>(sw) * sh);
    for (int i = 0; i < screen_width * screen_height; i++)
        canvas().px[i] = (static_cast<uint32_t>(i) * 2654435761u) & 0xffffff;
    auto map = std::make_unique<FillMap>();
    const int k = std::max(1, std::min(sw / screen_width, sh / screen_height));
    const FillRect r{(sw - screen_width * k) / 2, (sh - screen_height * k) / 2, screen_width * k, screen_height * k};
    for (auto _ : state) {
        fill_copy_xrgb(canvas().px, reinterpret_cast<uint8_t*>(surface.data()), sw * 4, r, *map, 0);
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * r.w * r.h * 4);
}
BENCHMARK(whole_present)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);

void noise(std::vector<uint32_t>& px, uint32_t seed) {
    for (size_t i = 0; i < px.size(); i++) px[i] = (static_cast<uint32_t>(i) * 2654435761u + seed) & 0xffffff;
}

// Comparing two frames that are the same: every row is compared whole.
void changed_parts_same(benchmark::State& state) {
    std::vector<uint32_t> a(screen_width * screen_height), b;
    noise(a, 1);
    b = a;
    PicturePart parts[max_changed_parts];
    for (auto _ : state) benchmark::DoNotOptimize(changed_parts(a.data(), b.data(), screen_width, parts, max_changed_parts));
}
BENCHMARK(changed_parts_same)->Unit(benchmark::kMicrosecond);

// A cursor move on the title: two menu items (about 260 x 32 each) change
// colour. Finding them and copying them onto a surface of the given size,
// scaled by the largest whole factor (range 2 == 0) or filling it.
void changed_present(benchmark::State& state) {
    const int sw = static_cast<int>(state.range(0)), sh = static_cast<int>(state.range(1));
    const bool fill = state.range(2) != 0;
    std::vector<uint32_t> before(screen_width * screen_height), after;
    noise(before, 1);
    after = before;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 260; x++) {
            after[(250 + y) * screen_width + 180 + x] ^= 0x00ff00;
            after[(290 + y) * screen_width + 180 + x] ^= 0x00ff00;
        }
    FillRect r = fill_rect(sw, sh);
    if (!fill) {
        const int k = std::max(1, std::min(sw / screen_width, sh / screen_height));
        r = FillRect{(sw - screen_width * k) / 2, (sh - screen_height * k) / 2, screen_width * k, screen_height * k};
    }
    std::vector<uint32_t> surface(static_cast<size_t>(sw) * sh);
    auto map = std::make_unique<FillMap>();
    PicturePart parts[max_changed_parts];
    int64_t pixels = 0;
    for (auto _ : state) {
        const int n = changed_parts(after.data(), before.data(), screen_width, parts, max_changed_parts);
        for (int i = 0; i < n; i++) {
            fill_copy_part_xrgb(after.data(), reinterpret_cast<uint8_t*>(surface.data()), sw * 4, r, *map, 0, parts[i]);
            const FillRect d = fill_part_rect(r, parts[i]);
            pixels += static_cast<int64_t>(d.w) * d.h;
        }
        benchmark::ClobberMemory();
    }
    state.counters["pixels_sent"] = benchmark::Counter(static_cast<double>(pixels) / static_cast<double>(state.iterations()));
}
BENCHMARK(changed_present)
    ->Args({640, 480, 0})
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 0})
    ->Args({3840, 2160, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
