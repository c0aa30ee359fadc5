// Drawing whole frames into the canvas: the title screen, the busiest frame
// (a full field of dango and a dozen lines of text) and a long run of text.
// The glyphs come from the table made at build time: there is no first
// rendering, every frame costs the same.
#include <benchmark/benchmark.h>

#include <string>

#include "screens/app_state.h"
#include "platform/canvas.h"
#include "platform/platform.h"
#include "modes/modes.h"

namespace {

const char* const dot = "\x81\x9c";  // "●"

// The busiest frame a screen can build: 130 "●" at size 32 over the whole
// field and a dozen lines of counters and tray text at size 16.
void busiest_frame() {
    const int32_t colors[4] = {make_color(255, 0, 0), make_color(0, 255, 0), make_color(100, 100, 255),
                               make_color(255, 0, 255)};
    clear_screen();
    set_font_size(32);
    for (int r = 0; r < 13; ++r)
        for (int c = 0; c < 10; ++c) draw_text(160 + 32 * c, 33 + 32 * r, dot, colors[(r + c) % 4], 0);
    set_font_size(16);
    draw_text_format(10, 22, make_color(0, 255, 255), "\x8e\x63\x91\xb6\x82\xbe\x82\xf1\x82\xb2\x90\x94:%d", 130);  // "残存だんご数:%d"
    for (int k = 0; k < 4; ++k) draw_text_format(10, 38 + 16 * k, colors[k], "\x81\x40\x81\x9c\x81\x7e%d", 32 + k);  // "　●×%d"
    draw_text_format(10, 118, make_color(0, 255, 255), "\x8c\xbb\x8d\xdd\x82\xcc\x8e\xe8\x90\x94:%d", 17);  // "現在の手数:%d"
    draw_text_format(10, 150, make_color(0, 255, 255), "\x8d\xc5\x91\xe5\x82\xcc\x98\x41\x8d\xbd\x90\x94:%d", 4);  // "最大の連鎖数:%d"
    draw_text_format(10, 166, make_color(0, 255, 255), "\x8c\xbb\x8d\xdd\x82\xcc\x98\x41\x8d\xbd\x90\x94:%d", 2);  // "現在の連鎖数:%d"
    draw_text_format(496, 22, make_color(0, 255, 255), "\x8e\x67\x97\x70\x89\xc2\x94\x5c\x82\xc8\x82\xbe\x82\xf1\x82\xb2");  // "使用可能なだんご"
    for (int l = 0; l < 4; ++l) draw_text_format(544, 62 + 48 * l, make_color(255, 0, 0), "\x81\x7e\x81\x87");  // "×∞"
    draw_text(160, 262, "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40Press Enter Key.", make_color(255, 255, 255), 0);  // "　　　　　Press Enter Key."
}

void BM_TitleFrame(benchmark::State& state) {
    for (auto _ : state) {
        clear_screen();
        draw_title_screen(0);
        benchmark::DoNotOptimize(canvas().px[0]);
    }
}
BENCHMARK(BM_TitleFrame);

void BM_BusiestFrame(benchmark::State& state) {
    for (auto _ : state) {
        busiest_frame();
        benchmark::DoNotOptimize(canvas().px[0]);
    }
}
BENCHMARK(BM_BusiestFrame);

// 200 characters at size 16 in ten lines of mixed ASCII and full-width text.
void BM_Text200(benchmark::State& state) {
    const std::string line = "Lv.12\x81\x40\x81\x40\x81\x5c\x81\x9b\x81\x7e 12.50\x82\xbe\x82\xf1\x82\xb2!";  // "Lv.12　　―○× 12.50だんご!", 20 characters
    set_font_size(16);
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) draw_text(50, 182 + 16 * i, line.c_str(), make_color(255, 255, 255), 0);
        benchmark::DoNotOptimize(canvas().px[0]);
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_Text200);

void BM_ClearScreen(benchmark::State& state) {
    for (auto _ : state) {
        clear_screen();
        benchmark::DoNotOptimize(canvas().px[0]);
    }
}
BENCHMARK(BM_ClearScreen);

}  // namespace
