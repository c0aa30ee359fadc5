// The glyph table compiled into the game against the font it was made from,
// pixel for pixel: every glyph of the table, and the texts of whole frames
// (the title, the two menus, a puzzle game and the record screen) drawn
// once from the table and once through SDL2_ttf as the game drew them
// before its glyphs were prepared at build time (tools/glyphs/ttf_text.cpp).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "screens/app_state.h"
#include "rules/challenge_levels.h"
#include "modes/modes.h"
#include "modes/practice.h"
#include "modes_fixture.h"
#include "platform/text.h"
#include "rules/puzzle.h"
#include "screens/puzzle_screen.h"
#include "tools/glyphs/ttf_text.h"

using namespace modes_test;

namespace {

constexpr uint32_t white = 0xFFFFFF;

std::string code_bytes(unsigned code) {
    std::string s;
    if (code > 0xFF) s += char(code >> 8);
    s += char(code & 0xFF);
    return s;
}

// Two canvases: the table's drawing and the font's.
struct Pair {
    std::unique_ptr<Canvas> table = std::make_unique<Canvas>();
    std::unique_ptr<Canvas> font = std::make_unique<Canvas>();
    void clear() {
        std::memset(table->px, 0, sizeof table->px);
        std::memset(font->px, 0, sizeof font->px);
    }
    void draw(int x, int y, int size, const std::string& text, uint32_t color) {
        text_draw(*table, x, y, size, text.c_str(), color);
        ttf_text_draw(*font, x, y, size, text.c_str(), color);
    }
    // Pixels that differ.
    int differences() const {
        int n = 0;
        for (int i = 0; i < screen_width * screen_height; ++i) n += table->px[i] != font->px[i];
        return n;
    }
};

class Glyphs : public ModesTest {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(ttf_text_init(), 0) << "the font the glyphs were made from"; }
    static void TearDownTestSuite() { ttf_text_shutdown(); }

    // Draws the frame's texts in order, from the table and through the font.
    static void expect_same_texts(const std::vector<TextRecord>& texts, const char* frame) {
        SCOPED_TRACE(frame);
        ASSERT_FALSE(texts.empty());
        Pair p;
        p.clear();
        for (const TextRecord& t : texts) p.draw(t.x, t.y, t.size, t.text, uint32_t(t.color) & 0xFFFFFF);
        int ink = 0;
        for (int i = 0; i < screen_width * screen_height; ++i) ink += p.table->px[i] != 0;
        EXPECT_GT(ink, 0);
        EXPECT_EQ(p.differences(), 0);
    }
};

TEST_F(Glyphs, EveryGlyphAsTheFontRendersIt) {
    ASSERT_GT(glyph_entry_count, 0u);
    Pair p;
    int differing = 0;
    for (uint32_t i = 0; i < glyph_entry_count; ++i) {
        const GlyphEntry& g = glyph_entries[i];
        p.clear();
        // Inside the canvas, and cut by its top-left and bottom-right corners.
        for (const auto& [x, y] : {std::pair{100, 100}, std::pair{-g.size / 3, -g.size / 4},
                                   std::pair{screen_width - g.size / 3, screen_height - g.size / 2}})
            p.draw(x, y, g.size, code_bytes(g.code), white);
        if (p.differences() != 0) {
            ADD_FAILURE() << "size " << g.size << ", Shift-JIS 0x" << std::hex << g.code << ": "
                          << std::dec << p.differences() << " pixels differ";
            if (++differing == 10) break;
        }
    }
}

// Every size in the table has every printable ASCII character, for the
// numbers the screens format.
TEST_F(Glyphs, EverySizeHasPrintableAscii) {
    std::vector<int> sizes;
    for (uint32_t i = 0; i < glyph_entry_count; ++i)
        if (sizes.empty() || sizes.back() != glyph_entries[i].size) sizes.push_back(glyph_entries[i].size);
    EXPECT_GE(sizes.size(), 4u);
    for (int size : sizes)
        for (unsigned c = 0x21; c <= 0x7E; ++c) EXPECT_NE(text_glyph(size, c), nullptr) << size << " " << char(c);
}

TEST_F(Glyphs, TitleFramesAsTheFontDrawsThem) {
    for (int cursor = 0; cursor < 4; ++cursor) {
        clear_screen();
        draw_title_screen(cursor);
        expect_same_texts(drawn_texts(), "title");
    }
}

TEST_F(Glyphs, MenuFramesAsTheFontDrawsThem) {
    headless::press({key_esc});
    EXPECT_EQ(run_practice_menu(), -1);
    headless::press({key_esc});
    EXPECT_EQ(run_challenge_menu(), -1);
    ASSERT_EQ(headless::frames().size(), 2u);
    expect_same_texts(headless::frames()[0].texts, "practice menu");
    expect_same_texts(headless::frames()[1].texts, "challenge menu");
}

TEST_F(Glyphs, PuzzleFramesAsTheFontDrawsThem) {
    Field field{};
    for (int i = drop_zone_cells; i < field_cells; ++i) field.cells[i] = int8_t(1 + i % 4);
    PieceSet set{};
    const int32_t stocks[8] = {-1, 0, 5, 12, 1, -7, 99, 3};
    for (int i = 0; i < 8; ++i) set.pieces[i] = Piece{{int8_t(1 + i % 4), int8_t(1 + (i + 1) % 4), int8_t(1 + (i + 2) % 4), int8_t(1 + (i + 3) % 4)}, stocks[i]};
    set.count = 8;
    for (int end = 0; end <= 2; ++end) {
        const PuzzleView view{int8_t(end == 0 ? Positioning : Choosing), 3, 4, 1234, 5, 17};
        clear_screen();
        draw_puzzle_frame(field, set, view, end);
        expect_same_texts(drawn_texts(), end == 0 ? "positioning" : end == 1 ? "won" : "lost");
    }
}

TEST_F(Glyphs, RecordFramesAsTheFontDrawsThem) {
    headless::press({key_enter});
    run_record_screen();  // placeholders, every level never played
    append_practice_log(Easy, 12, 3, Won);
    append_practice_log(Normal, 40, 0, Won);
    append_practice_log(Hard, 1234, 11, Won);
    append_practice_log(Hard, 999, 4, Won);
    write_file("Save_data/Level2_Save", "");
    mark_level_cleared(3);
    headless::press({key_enter});
    run_record_screen();
    ASSERT_EQ(headless::frames().size(), 2u);
    expect_same_texts(headless::frames()[0].texts, "record, empty");
    expect_same_texts(headless::frames()[1].texts, "record, with games");
}

}  // namespace
