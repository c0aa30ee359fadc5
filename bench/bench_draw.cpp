// Drawing whole frames into the canvas: the title screen, the busiest puzzle
// frame (a full field) and a long run of text. Glyphs are cached after the
// first frame, so these measure the steady state a screen redraws in.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/canvas.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace {

const char* const dot = "\x81\x9c";  // "●"

void need_font() {
    static const bool ready = [] {
        if (text_init() != 0) {
            std::fprintf(stderr, "bench_draw: no font\n");
            std::exit(1);
        }
        return true;
    }();
    (void)ready;
}

void title_frame() {
    clear_screen();
    set_font_size(128);
    for (int i = 0; i < 6; ++i)
        draw_line(25 + i, 25, 450 + i / 2, 450 - (i + 1) / 2, make_color(100, 100, 50), 1);
    draw_text(30, 30, dot, make_color(255, 0, 0), 0);
    draw_text(105, 105, dot, make_color(0, 255, 0), 0);
    draw_text(180, 180, dot, make_color(100, 100, 255), 0);
    draw_text(255, 255, dot, make_color(255, 0, 255), 0);
    set_font_size(64);
    draw_text(90, 100, "Tamafuri", make_color(255, 255, 255), 0);
    draw_text(95, 105, "Tamafuri", make_color(0, 0, 255), 0);
    set_font_size(32);
    draw_text(200, 320, "Practice Mode", make_color(255, 0, 0), 0);
    draw_text(200, 352, "Challenge Series", make_color(100, 100, 255), 0);
    draw_text(200, 384, "Record", make_color(100, 100, 255), 0);
    draw_text(200, 416, "Exit", make_color(100, 100, 255), 0);
    set_font_size(16);
    draw_text(450, 460, "(c) 2024 Tamafuri team", make_color(100, 150, 255), 0);
}

// A full field with the piece over the drop zone, all counters and a full tray.
void puzzle_frame() {
    const int32_t colors[4] = {make_color(255, 0, 0), make_color(0, 255, 0), make_color(100, 100, 255),
                               make_color(255, 0, 255)};
    clear_screen();
    set_font_size(32);
    draw_box(161 + 32 * 4, 33, 224 + 32 * 4, 96, make_color(255, 255, 0), 0);
    for (int i = 0; i < 4; ++i)
        draw_text_format(160 + 32 * (4 + i % 2), 33 + 32 * (i / 2), colors[i], "\x81\x9c");  // "●"
    for (int r = 0; r < 13; ++r)
        for (int c = 0; c < 10; ++c) draw_text(160 + 32 * c, 33 + 32 * r, dot, colors[(r + c) % 4], 0);
    set_font_size(16);
    draw_text_format(10, 22, make_color(0, 255, 255), "\x8e\x63\x91\xb6\x82\xbe\x82\xf1\x82\xb2\x90\x94:%d", 130);  // "残存だんご数:%d"
    for (int k = 0; k < 4; ++k) draw_text_format(10, 38 + 16 * k, colors[k], "\x81\x40\x81\x9c\x81\x7e%d", 32 + k);  // "　●×%d"
    draw_text_format(10, 118, make_color(0, 255, 255), "\x8c\xbb\x8d\xdd\x82\xcc\x8e\xe8\x90\x94:%d", 17);  // "現在の手数:%d"
    draw_text_format(10, 150, make_color(0, 255, 255), "\x8d\xc5\x91\xe5\x82\xcc\x98\x41\x8d\xbd\x90\x94:%d", 4);  // "最大の連鎖数:%d"
    draw_text_format(10, 166, make_color(0, 255, 255), "\x8c\xbb\x8d\xdd\x82\xcc\x98\x41\x8d\xbd\x90\x94:%d", 2);  // "現在の連鎖数:%d"
    draw_line(160, 97, 482, 97, make_color(255, 0, 255), 1);
    draw_text_format(496, 22, make_color(0, 255, 255), "\x8e\x67\x97\x70\x89\xc2\x94\x5c\x82\xc8\x82\xbe\x82\xf1\x82\xb2");  // "使用可能なだんご"
    draw_box(495, 53, 624, 86, make_color(255, 0, 0), 0);
    for (int l = 0; l < 8; ++l) {
        for (int i = 0; i < 4; ++i)
            draw_text_format(496 + 16 * (i % 2), 54 + 48 * l + 16 * (i / 2), colors[(l + i) % 4], "\x81\x9c");  // "●"
        draw_text_format(544, 62 + 48 * l, make_color(255, 0, 0), "\x81\x7e\x81\x87");  // "×∞"
    }
    draw_text(160, 262, "\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40Press Enter Key.", make_color(255, 255, 255), 0);  // "　　　　　Press Enter Key."
}

void BM_TitleFrame(benchmark::State& state) {
    need_font();
    for (auto _ : state) {
        title_frame();
        benchmark::DoNotOptimize(canvas().px[0]);
    }
}
BENCHMARK(BM_TitleFrame);

void BM_PuzzleFrame(benchmark::State& state) {
    need_font();
    for (auto _ : state) {
        puzzle_frame();
        benchmark::DoNotOptimize(canvas().px[0]);
    }
}
BENCHMARK(BM_PuzzleFrame);

// 200 characters at size 16 in ten lines of mixed ASCII and full-width text.
void BM_Text200(benchmark::State& state) {
    need_font();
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
