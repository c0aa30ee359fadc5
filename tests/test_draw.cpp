// The drawing layer: pixel rules of lines and boxes, fixed-cell text in the
// Japanese Gothic face (from the glyph table made at build time), the draw
// records and the Shift-JIS decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "platform/canvas.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace {

constexpr uint32_t white = 0xFFFFFF;

using Point = std::pair<int, int>;

std::set<Point> ink() {
    std::set<Point> out;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if (canvas().px[y * screen_width + x]) out.insert({x, y});
    return out;
}

bool lit(int x, int y) { return canvas().px[y * screen_width + x] != 0; }

struct Bounds {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;  // inclusive
    int count = 0;
};

Bounds ink_bounds() {
    Bounds b;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            if (!canvas().px[y * screen_width + x]) continue;
            b.x0 = std::min(b.x0, x);
            b.x1 = std::max(b.x1, x);
            b.y0 = std::min(b.y0, y);
            b.y1 = std::max(b.y1, y);
            ++b.count;
        }
    return b;
}

// The Shift-JIS bytes of a glyph's character.
std::string code_bytes(unsigned code) {
    std::string s;
    if (code > 0xFF) s += char(code >> 8);
    s += char(code & 0xFF);
    return s;
}

class Draw : public ::testing::Test {
protected:
    void SetUp() override {
        headless::reset();
        text_reset_glyph_misses();
        ASSERT_EQ(platform_init(), 0);
        select_back_buffer(back_buffer);
    }
    const std::string dot = headless::sjis("●");
};

// ---- Boxes and lines ------------------------------------------------------------------

TEST_F(Draw, BoxOutlineEndsAreExclusive) {
    draw_box(161, 33, 224, 96, make_color(255, 255, 0), 0);
    std::set<Point> want;
    for (int x = 161; x <= 223; ++x) want.insert({x, 33}), want.insert({x, 95});
    for (int y = 33; y <= 95; ++y) want.insert({161, y}), want.insert({223, y});
    EXPECT_EQ(ink(), want);
    EXPECT_EQ(canvas().px[95 * screen_width + 223], 0xFFFF00u);
}

TEST_F(Draw, FilledAndEmptyBoxes) {
    draw_box(10, 20, 13, 22, white, 1);
    EXPECT_EQ(ink().size(), 6u);
    clear_screen();
    draw_box(10, 10, 10, 20, white, 0);  // no width
    draw_box(10, 10, 20, 10, white, 1);  // no height
    draw_box(20, 20, 10, 10, white, 0);  // inverted
    EXPECT_TRUE(ink().empty());
    draw_box(5, 5, 6, 6, white, 0);  // one pixel
    EXPECT_EQ(ink(), (std::set<Point>{{5, 5}}));
}

TEST_F(Draw, HorizontalLineLeavesOutTheEndPoint) {
    draw_line(160, 97, 482, 97, make_color(255, 0, 255), 1);
    std::set<Point> want;
    for (int x = 160; x <= 481; ++x) want.insert({x, 97});
    EXPECT_EQ(ink(), want);
}

TEST_F(Draw, TitleDiagonal) {
    draw_line(25, 25, 450, 450, make_color(100, 100, 50), 1);
    std::set<Point> want;
    for (int i = 25; i <= 449; ++i) want.insert({i, i});
    EXPECT_EQ(ink(), want);
}

// Every line colours max(|dx|, |dy|) pixels, one per step of the major axis,
// starting at (x1, y1), each within half a pixel of the ideal line.
TEST_F(Draw, LinesInEveryDirection) {
    const int table[][4] = {
        {100, 100, 100, 60},  {100, 100, 60, 100},  {100, 100, 103, 110}, {100, 100, 97, 90},
        {100, 100, 140, 87},  {100, 100, 61, 113},  {300, 200, 250, 400}, {300, 200, 100, 199},
        {0, 0, 639, 479},     {639, 479, 0, 0},     {5, 5, 3, 1},         {0, 0, 1, 3},
    };
    for (const auto& l : table) {
        SCOPED_TRACE(testing::Message() << l[0] << "," << l[1] << " -> " << l[2] << "," << l[3]);
        clear_screen();
        draw_line(l[0], l[1], l[2], l[3], white, 1);
        const int dx = l[2] - l[0], dy = l[3] - l[1];
        const int n = std::max(std::abs(dx), std::abs(dy));
        const std::set<Point> got = ink();
        EXPECT_EQ(int(got.size()), n);
        EXPECT_TRUE(got.count({l[0], l[1]}));
        EXPECT_FALSE(got.count({l[2], l[3]}));
        std::set<int> majors;
        for (const Point& p : got) {
            const double t = std::abs(dx) >= std::abs(dy) ? double(p.first - l[0]) / dx : double(p.second - l[1]) / dy;
            EXPECT_GE(t, 0.0);
            EXPECT_LT(t, 1.0);
            EXPECT_LE(std::abs(l[0] + t * dx - p.first), 0.5 + 1e-9);
            EXPECT_LE(std::abs(l[1] + t * dy - p.second), 0.5 + 1e-9);
            majors.insert(std::abs(dx) >= std::abs(dy) ? p.first : p.second);
        }
        EXPECT_EQ(int(majors.size()), n);
    }
    clear_screen();
    draw_line(7, 7, 7, 7, white, 1);  // no length, no pixel
    EXPECT_TRUE(ink().empty());
}

TEST_F(Draw, ClippingOffTheCanvas) {
    draw_line(-10, 5, 10, 5, white, 1);
    std::set<Point> want;
    for (int x = 0; x <= 9; ++x) want.insert({x, 5});
    EXPECT_EQ(ink(), want);
    clear_screen();
    draw_line(INT_MIN, INT_MIN, INT_MAX, INT_MAX, white, 1);
    draw_line(INT_MAX, 0, INT_MIN, 479, white, 1);
    draw_line(-5000, -5000, -1, -1, white, 1);
    draw_line(700, 10, 2000, 300, white, 1);
    draw_box(INT_MIN, INT_MIN, INT_MAX, INT_MAX, white, 0);
    draw_box(-100, -100, 1000, 1000, white, 1);
    EXPECT_EQ(ink().size(), size_t(screen_width * screen_height));
    clear_screen();
    draw_box(630, 470, 650, 490, white, 0);  // only the top row and left column show
    EXPECT_EQ(ink().size(), 10u + 9u);
}

TEST_F(Draw, MakeColorClampsChannels) {
    EXPECT_EQ(make_color(100, 150, 255), 0x6496FF);
    EXPECT_EQ(make_color(300, -5, 128), 0xFF0080);
}

// ---- Text ------------------------------------------------------------------------------

TEST_F(Draw, EmptyTextDrawsNothing) {
    set_font_size(32);
    draw_text(100, 100, "", white, 0);
    draw_text_format(100, 100, int32_t(white), "%s", "");
    EXPECT_TRUE(ink().empty());
}

TEST_F(Draw, DotAt128StaysInItsSquare) {
    set_font_size(128);
    draw_text(30, 30, dot.c_str(), make_color(255, 0, 0), 0);
    const Bounds b = ink_bounds();
    EXPECT_GE(b.x0, 30);
    EXPECT_GE(b.y0, 30);
    EXPECT_LE(b.x1, 157);
    EXPECT_LE(b.y1, 157);
    EXPECT_GT(b.count, 128 * 128 * 45 / 100);  // a disc across most of the cell
    EXPECT_GT(b.x1 - b.x0, 90);
    EXPECT_EQ(canvas().px[94 * screen_width + 94], 0xFF0000u);  // the middle is red
}

TEST_F(Draw, FixedCells) {
    for (int size : {16, 32, 64}) {
        SCOPED_TRACE(size);
        const int x = 40, y = 100;
        auto expect_ink_in = [&](int from, int to) {
            const Bounds b = ink_bounds();
            ASSERT_GT(b.count, 0);
            EXPECT_GE(b.x0, x + from);
            EXPECT_LT(b.x1, x + to);
        };
        set_font_size(size);
        clear_screen();
        draw_text(x, y, " B", white, 0);  // half-width, half-width
        expect_ink_in(size / 2, size);
        clear_screen();
        draw_text(x, y, "\x01" "B", white, 0);  // a control character takes its cell, shows nothing
        expect_ink_in(size / 2, size);
        clear_screen();
        draw_text(x, y, (" " + dot).c_str(), white, 0);  // half-width, full-width
        expect_ink_in(size / 2, size / 2 + size);
        EXPECT_GT(ink_bounds().x1 - ink_bounds().x0, size / 2);
        clear_screen();
        draw_text(x, y, headless::sjis("　B").c_str(), white, 0);  // full-width space, half-width
        expect_ink_in(size, size + size / 2);
    }
}

TEST_F(Draw, InkStaysInTheLine) {
    // Descenders, accents, kanji, kana and the dot: rows y .. y + size - 1 only.
    const std::string text = headless::sjis("gjpqy|_^@●使だ―×∞");
    for (int size : {16, 32, 64, 128}) {
        SCOPED_TRACE(size);
        clear_screen();
        set_font_size(size);
        draw_text(0, 200, text.c_str(), white, 0);
        const Bounds b = ink_bounds();
        ASSERT_GT(b.count, 0);
        EXPECT_GE(b.y0, 200);
        EXPECT_LE(b.y1, std::min(200 + size - 1, screen_height - 1));
        EXPECT_GE(b.x0, 0);
        EXPECT_LT(b.x1, 9 * size / 2 + 6 * size);
    }
    EXPECT_EQ(text_glyph_misses(), 0);
}

// Every glyph of the table keeps to its cell: size / 2 or size pixels wide,
// size pixels high. Only the full-width space is blank, and "_" at the
// small sizes, where the face puts its stroke below the line and the cell
// cuts it off.
TEST_F(Draw, EveryGlyphStaysInItsCell) {
    ASSERT_GT(glyph_entry_count, 0u);
    for (uint32_t i = 0; i < glyph_entry_count; ++i) {
        const GlyphEntry& g = glyph_entries[i];
        SCOPED_TRACE(testing::Message() << "size " << g.size << " code " << std::hex << g.code);
        if (i > 0) {  // sorted by size, then code, each once
            const GlyphEntry& before = glyph_entries[i - 1];
            EXPECT_TRUE(before.size < g.size || (before.size == g.size && before.code < g.code));
        }
        clear_screen();
        set_font_size(g.size);
        const int x = 100, y = 100;
        draw_text(x, y, code_bytes(g.code).c_str(), white, 0);
        const int cell_w = g.code > 0xFF ? g.size : g.size / 2;
        const Bounds b = ink_bounds();
        if (g.code == 0x8140) {  // the full-width space
            EXPECT_EQ(b.count, 0);
            continue;
        }
        if (g.code == '_' && g.size <= 32 && b.count == 0) continue;
        ASSERT_GT(b.count, 0);
        EXPECT_GE(b.x0, x);
        EXPECT_LT(b.x1, x + cell_w);
        EXPECT_GE(b.y0, y);
        EXPECT_LT(b.y1, y + g.size);
        EXPECT_EQ(text_glyph(g.size, g.code), &g);
    }
    EXPECT_EQ(text_glyph_misses(), 0);
}

// A character the table has no glyph for (one no screen draws, or any at a
// size the game never uses) takes its cell and shows nothing, and is
// counted wherever it stands, on the canvas or off it; spaces and control
// characters are not.
TEST_F(Draw, MissingGlyphsAreCounted) {
    text_reset_glyph_misses();
    struct Case {
        int size;
        std::string text;
        int x, y;
        int misses;
        unsigned first_code;
    };
    const Case table[] = {
        {16, headless::sjis("B ｱB"), 10, 10, 1, 0xB1},   // half-width katakana
        {32, headless::sjis("漾●"), 10, 10, 1, 0xE040},  // a kanji no screen holds
        {7, "AB", 10, 10, 2, 'A'},                       // a size the game never uses
        {1000, headless::sjis("●"), 10, 10, 1, 0x819C},  // nor this one
        {16, "\x81", 10, 10, 1, 0x81},                   // a lead byte without its trail
        {16, "\x81\x20" "A", 10, 10, 1, 0x8120},         // a trail byte that is none
        {16, headless::sjis("ｱ"), 10, -500, 1, 0xB1},    // above the canvas
        {16, headless::sjis("ｱ"), 5000, 10, 1, 0xB1},    // right of it
        {16, " \x01\x7f" "A", 10, 10, 0, 0},             // blanks need no glyph
    };
    for (const Case& c : table) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.text);
        text_reset_glyph_misses();
        clear_screen();
        set_font_size(c.size);
        draw_text(c.x, c.y, c.text.c_str(), white, 0);
        EXPECT_EQ(text_glyph_misses(), c.misses);
        if (c.misses) {
            EXPECT_EQ(text_first_glyph_miss().size, std::clamp(c.size, 1, 256));
            EXPECT_EQ(text_first_glyph_miss().code, c.first_code);
        }
    }
    // What the table has still draws around a miss.
    clear_screen();
    set_font_size(32);
    draw_text(0, 0, headless::sjis("漾●").c_str(), white, 0);
    const Bounds b = ink_bounds();
    ASSERT_GT(b.count, 0);
    EXPECT_GE(b.x0, 32);
    text_reset_glyph_misses();
}

TEST_F(Draw, TextClippedAtTheEdges) {
    set_font_size(128);
    draw_text(-60, -60, dot.c_str(), white, 0);
    draw_text(580, 420, (dot + dot).c_str(), white, 0);
    draw_text(INT_MAX - 10, INT_MAX - 10, dot.c_str(), white, 0);
    draw_text(INT_MIN, 100, dot.c_str(), white, 0);
    EXPECT_TRUE(lit(0, 0));
    EXPECT_TRUE(lit(639, 479));
}

// The glyphs are compiled in: text draws before platform_init, and stays
// safe to draw after platform_shutdown, as after the window has closed.
TEST(DrawWithoutInit, TextNeedsNoFontOpened) {
    headless::reset();
    set_font_size(32);
    draw_text(10, 10, "Tamafuri", white, 0);
    EXPECT_FALSE(ink().empty());
    ASSERT_EQ(platform_init(), 0);
    platform_shutdown();
    clear_screen();
    draw_text(10, 10, "Tamafuri", white, 0);
    draw_text_format(10, 50, int32_t(white), "%d", 42);
    EXPECT_EQ(text_glyph_misses(), 0);
}

TEST_F(Draw, FormatConversions) {
    draw_text_format(50, 198, int32_t(white), "%4ld|%5ld|%8.2lf|%6.2lf|%d", 7L, 12345L, 3.14159, 2.0 / 3.0, -1);
    draw_text_format(50, 214, int32_t(white), "plain");
    ASSERT_EQ(drawn_texts().size(), 2u);
    EXPECT_EQ(drawn_texts()[0].text, "   7|12345|    3.14|  0.67|-1");
    EXPECT_EQ(drawn_texts()[1].text, "plain");
}

TEST_F(Draw, LongFormatIsCutAtTheBuffer) {
    const std::string big(3000, 'x');
    draw_text_format(0, 0, int32_t(white), "%s", big.c_str());
    ASSERT_EQ(drawn_texts().size(), 1u);
    EXPECT_EQ(drawn_texts()[0].text, std::string(2047, 'x'));
}

TEST_F(Draw, RecordsAndClearScreen) {
    EXPECT_EQ(current_font_size(), 16);
    set_font_size(64);
    draw_text(90, 100, "Tamafuri", make_color(255, 255, 255), 0);
    draw_text_format(496, 22, make_color(0, 255, 255), "\x81\x7e%d", 3);  // "×%d"
    draw_line(1, 2, 3, 4, make_color(255, 0, 255), 1);
    draw_box(5, 6, 7, 8, make_color(255, 255, 0), 0);
    ASSERT_EQ(drawn_texts().size(), 2u);
    const TextRecord& t = drawn_texts()[0];
    EXPECT_EQ(t.x, 90);
    EXPECT_EQ(t.y, 100);
    EXPECT_EQ(t.size, 64);
    EXPECT_EQ(t.color, 0xFFFFFF);
    EXPECT_EQ(t.text, "Tamafuri");
    EXPECT_EQ(drawn_texts()[1].text, headless::sjis("×3"));
    ASSERT_EQ(drawn_shapes().size(), 2u);
    EXPECT_EQ(drawn_shapes()[0].kind, 'L');
    EXPECT_EQ(drawn_shapes()[0].x2, 3);
    EXPECT_EQ(drawn_shapes()[1].kind, 'B');
    EXPECT_EQ(drawn_shapes()[1].y2, 8);
    EXPECT_EQ(drawn_shapes()[1].color, 0xFFFF00);
    clear_screen();
    EXPECT_TRUE(drawn_texts().empty());
    EXPECT_TRUE(drawn_shapes().empty());
    EXPECT_TRUE(ink().empty());
    draw_reset();
    EXPECT_EQ(current_font_size(), 16);
}

// ---- Shift-JIS -------------------------------------------------------------------------

TEST(Sjis, Decoding) {
    struct Case {
        const char* bytes;
        uint32_t codepoint;
        int length;
    };
    const Case table[] = {
        {"A", 'A', 1},
        {"~", '~', 1},
        {"\x81\x9c", 0x25CF, 2},  // ●
        {"\x81\x40", 0x3000, 2},  // full-width space
        {"\x81\x5c", 0x2015, 2},  // ―
        {"\x81\x7e", 0x00D7, 2},  // ×
        {"\x81\x87", 0x221E, 2},  // ∞
        {"\x82\xa0", 0x3042, 2},  // あ
        {"\x8e\x67", 0x4F7F, 2},  // 使
        {"\xe0\x40", 0x6F3E, 2},  // lead byte from the second range
        {"\x81", 0xFFFD, 1},      // lone lead byte before the terminator
        {"\xb1", 0xFF71, 1},      // half-width katakana
        {"\xa1", 0xFF61, 1},
        {"\xdf", 0xFF9F, 1},
        {"\x80", 0xFFFD, 1},  // not a character
        {"\xff", 0xFFFD, 1},
        {"\x01", 0xFFFD, 1},
        {"\x81\x20", 0xFFFD, 2},  // a lead byte and a byte that is no trail byte
    };
    for (const Case& c : table) {
        SCOPED_TRACE(testing::Message() << std::hex << int(static_cast<unsigned char>(c.bytes[0])));
        const SjisChar ch = sjis_next(c.bytes);
        EXPECT_EQ(ch.codepoint, c.codepoint);
        EXPECT_EQ(ch.bytes, c.length);
        EXPECT_EQ(sjis_next(c.bytes).codepoint, c.codepoint);  // cached the second time
    }
}

}  // namespace
