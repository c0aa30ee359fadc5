// The puzzle screen driven through the headless kit: scripted presses in,
// frames, texts, sounds and virtual times out.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "screens/app_state.h"
#include "glyph_check.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rules/puzzle.h"
#include "screens/puzzle_screen.h"

using headless::Frame;
using headless::SoundOp;
using headless::sjis;

namespace {

constexpr int cursor_handle = 1, delete_handle = 2, cancel_handle = 3;

constexpr int32_t red = 0xFF0000, green = 0x00FF00, blue = 0x6464FF, magenta = 0xFF00FF;
constexpr int32_t cyan = 0x00FFFF, yellow = 0xFFFF00, white = 0xFFFFFF, failure_violet = 0xC87BFF;

int8_t color_of(char ch) {
    switch (ch) {
        case 'R': return Red;
        case 'G': return Green;
        case 'B': return Blue;
        case 'M': return Magenta;
        default: return Empty;
    }
}

char letter_of(int32_t color) {
    switch (color) {
        case red: return 'R';
        case green: return 'G';
        case blue: return 'B';
        case magenta: return 'M';
        default: return '?';
    }
}

// The last row given is row 12; '.' is empty.
Field make_field(const std::vector<std::string>& rows) {
    Field f{};
    const int first = field_rows - static_cast<int>(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        for (int c = 0; c < field_columns && c < static_cast<int>(rows[i].size()); ++c)
            f.cells[10 * (first + static_cast<int>(i)) + c] = color_of(rows[i][c]);
    return f;
}

// Cells top-left, top-right, bottom-left, bottom-right.
Piece piece(const char* cells, int32_t stock) {
    Piece p{};
    for (int i = 0; i < 4; ++i) p.cells[i] = color_of(cells[i]);
    p.stock = stock;
    return p;
}

std::string cells_of(const Piece& p) {
    std::string s;
    for (int8_t v : p.cells) s += ".RGBM"[v];
    return s;
}

// `width` cells of the field from index `from`, as letters.
std::string show_cells(const Field& f, int from, int width) {
    std::string s;
    for (int n = from; n < from + width; ++n) s += ".RGBM"[f.cells[n]];
    return s;
}

PieceSet tray(std::initializer_list<Piece> list) {
    PieceSet set{};
    for (const Piece& p : list) set.pieces[set.count++] = p;
    return set;
}

// The sounds played, in order: C cursor, D delete, X cancel.
std::string sounds() {
    std::string s;
    for (const auto& call : headless::sound_calls()) {
        if (call.op != SoundOp::Play) continue;
        EXPECT_EQ(call.mode, PlayOnce);
        s += call.handle == cursor_handle ? 'C' : call.handle == delete_handle ? 'D' : call.handle == cancel_handle ? 'X' : '?';
    }
    return s;
}

std::vector<int32_t> delete_times() {
    std::vector<int32_t> t;
    for (const auto& call : headless::sound_calls())
        if (call.op == SoundOp::Play && call.handle == delete_handle) t.push_back(call.time_ms);
    return t;
}

std::string text_at(const Frame& f, int x, int y) {
    for (const TextRecord& t : f.texts)
        if (t.x == x && t.y == y) return t.text;
    return "<none>";
}

// The piece drawn over the drop zone as "column:TL TR/BL BR", "" for none.
std::string over_drop_zone(const Frame& f) {
    std::map<std::pair<int, int>, char> at;
    int left = 1000;
    for (const TextRecord& t : f.texts) {
        if (t.size != 32 || t.y >= 97 || t.x < 160) continue;
        at[{t.x, t.y}] = letter_of(t.color);
        left = std::min(left, t.x);
    }
    if (at.empty()) return "";
    const int col = (left - 160) / 32;
    std::string s = std::to_string(col) + ":";
    const int xs[2] = {160 + 32 * col, 192 + 32 * col};
    for (int y : {33, 65}) {
        for (int x : xs) s += at.count({x, y}) ? at[{x, y}] : '.';
        if (y == 33) s += '/';
    }
    return s;
}

// The dango glyphs drawn at size 32: the field and the piece over the zone.
int big_dots(const Frame& f) {
    int n = 0;
    for (const TextRecord& t : f.texts) n += t.size == 32 && t.text == sjis("●");
    return n;
}

// Tray entry l as drawn: four letters, top-left to bottom-right.
std::string tray_piece(const Frame& f, int l) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        char ch = '.';
        for (const TextRecord& t : f.texts)
            if (t.size == 16 && t.x == 496 + 16 * (i % 2) && t.y == 54 + 48 * l + 16 * (i / 2)) ch = letter_of(t.color);
        s += ch;
    }
    return s;
}

// Drop-zone box, drop-zone edge and tray box, drawn in that order.
const ShapeRecord& drop_box(const Frame& f) { return f.shapes.at(0); }
const ShapeRecord& tray_box(const Frame& f) { return f.shapes.at(2); }

// The counters panel as one line: dango, four colours, moves, best, chain.
std::string counters(const Frame& f) {
    std::string s;
    for (int y : {22, 38, 54, 70, 86, 118, 150, 166}) s += text_at(f, 10, y) + "|";
    return s;
}

std::string expected_counters(int dango, int r, int g, int b, int m, int moves, int best, int chain) {
    auto line = [](const char* utf8, int v) { return sjis(utf8) + std::to_string(v) + "|"; };
    return line("残存だんご数:", dango) + line("　●×", r) + line("　●×", g) + line("　●×", b) + line("　●×", m) +
           line("現在の手数:", moves) + line("最大の連鎖数:", best) + line("現在の連鎖数:", chain);
}

std::string describe(const TextRecord& t) {
    std::string hex;
    for (unsigned char ch : t.text) {
        char b[4];
        std::snprintf(b, sizeof b, "%02x", ch);
        hex += b;
    }
    return std::to_string(t.x) + "," + std::to_string(t.y) + " size " + std::to_string(t.size) + " colour " +
           std::to_string(t.color) + " " + hex;
}

std::string describe(const ShapeRecord& s) {
    return std::string(1, s.kind) + " " + std::to_string(s.x1) + "," + std::to_string(s.y1) + " " +
           std::to_string(s.x2) + "," + std::to_string(s.y2) + " colour " + std::to_string(s.color);
}

// The whole frame, written out from the layout table.
struct FrameView {
    int state, tray_index, drop_column, moves, best, chain;
    int message;  // 0 none, 1 won, 2 lost
};

void expect_frame(const Frame& f, const Field& field, const PieceSet& set, const FrameView& v) {
    const int32_t colours[5] = {0, red, green, blue, magenta};
    const std::string dot = sjis("●");
    std::vector<std::string> want_texts, want_shapes, got_texts, got_shapes;
    auto text = [&](int x, int y, int size, int32_t colour, const std::string& s) {
        want_texts.push_back(describe(TextRecord{x, y, size, colour, s}));
    };
    want_shapes.push_back(describe(ShapeRecord{'B', 161 + 32 * v.drop_column, 33, 224 + 32 * v.drop_column, 96,
                                               v.state == Positioning ? yellow : red}));
    if (v.state != Dropped) {
        for (int i = 0; i < 4; ++i) {
            const int8_t c = set.pieces[v.tray_index].cells[i];
            if (c) text(160 + 32 * (v.drop_column + i % 2), 33 + 32 * (i / 2), 32, colours[c], dot);
        }
    }
    int count[5] = {};
    for (int n = 0; n < field_cells; ++n) {
        ++count[field.cells[n]];
        if (field.cells[n]) text(160 + 32 * (n % 10), 33 + 32 * (n / 10), 32, colours[field.cells[n]], dot);
    }
    text(10, 22, 16, cyan, sjis("残存だんご数:") + std::to_string(field_cells - count[0]));
    for (int c = 1; c <= 4; ++c) text(10, 22 + 16 * c, 16, colours[c], sjis("　●×") + std::to_string(count[c]));
    text(10, 118, 16, cyan, sjis("現在の手数:") + std::to_string(v.moves));
    text(10, 150, 16, cyan, sjis("最大の連鎖数:") + std::to_string(v.best));
    text(10, 166, 16, cyan, sjis("現在の連鎖数:") + std::to_string(v.chain));
    want_shapes.push_back(describe(ShapeRecord{'L', 160, 97, 482, 97, magenta}));
    text(496, 22, 16, cyan, sjis("使用可能なだんご"));
    want_shapes.push_back(describe(
        ShapeRecord{'B', 495, 53 + 48 * v.tray_index, 624, 86 + 48 * v.tray_index, v.state == Choosing ? yellow : red}));
    for (int l = 0; l < set.count; ++l)
        for (int i = 0; i < 4; ++i)
            if (set.pieces[l].cells[i])
                text(496 + 16 * (i % 2), 54 + 48 * l + 16 * (i / 2), 16, colours[set.pieces[l].cells[i]], dot);
    for (int l = 0; l < set.count; ++l) {
        const int32_t stock = set.pieces[l].stock;
        text(544, 62 + 48 * l, 16, red, stock >= 0 ? sjis("×") + std::to_string(stock) : sjis("×∞"));
    }
    if (v.message == 1) text(160, 230, 32, magenta, "Mission is complete.");
    if (v.message == 2) text(160, 230, 32, failure_violet, "Mission is failure.");
    if (v.message != 0) text(160, 262, 16, white, sjis("　　　　　Press Enter Key."));

    for (const TextRecord& t : f.texts) got_texts.push_back(describe(t));
    for (const ShapeRecord& s : f.shapes) got_shapes.push_back(describe(s));
    EXPECT_EQ(got_texts, want_texts);
    EXPECT_EQ(got_shapes, want_shapes);
}

class PuzzleScreen : public ::testing::Test {
protected:
    PuzzleScreen() { text_reset_glyph_misses(); }  // SetUp runs again inside some tests
    void SetUp() override {
        headless::reset();
        app_state = AppState{};
        app_state.step_delay_ms = 0;
        app_state.select_button = 64;
        app_state.cancel_button = 64;
        app_state.cursor_sound = cursor_handle;
        app_state.delete_sound = delete_handle;
        app_state.cancel_sound = cancel_handle;
        ASSERT_EQ(platform_init(), 0);
    }
    void TearDown() override { expect_no_glyph_misses(); }
    // Presses one key at a time, each `gap` ms after the previous release.
    static void keys(std::initializer_list<int> codes, int gap = 20) {
        for (int k : codes) headless::press({k}, 0, 30, gap);
    }
};

// A settled field with no dango in the drop zone and no group.
const std::vector<std::string> calm_rows = {"B........R", "GR......MR", "RGB.M..GBM"};

TEST_F(PuzzleScreen, FirstFrameShowsTheWholeLayout) {
    Field field = make_field(calm_rows);
    PieceSet set = tray({piece("RGBM", 3), piece("GGRR", 0), piece("BMBM", -1), piece("MRGB", 1),
                         piece("RRRR", 12), piece("GBGB", -5), piece("MMBB", 0), piece("BRGM", 7)});
    const Field field_before = field;
    const PieceSet set_before = set;
    keys({key_esc});

    const PlayResult result = run_puzzle(field, set);

    EXPECT_EQ(result.outcome, Abandoned);
    EXPECT_EQ(result.moves, 0);
    EXPECT_EQ(result.best_chain, 0);
    EXPECT_FALSE(is_won(result));
    EXPECT_EQ(app_state.quit_requested, 0);
    ASSERT_EQ(headless::frames().size(), 1u);
    expect_frame(headless::frames()[0], field_before, set_before, {Choosing, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(sounds(), "X");
    // A cancel from the tray leaves at once, without waiting for anything else.
    EXPECT_EQ(headless::pending_inputs(), 1u);
}

TEST_F(PuzzleScreen, UnsettledFieldSettlesInPacedStepsBeforeTheFirstKey) {
    app_state.step_delay_ms = 100;
    // Column 0: four R go, the G above them falls four rows onto three G and
    // that four goes too: Removed, four Fell, Removed, Settled.
    Field field = make_field({"G", "R", "R", "R", "R", "G", "G", "G........B"});
    PieceSet set = tray({piece("RGBM", -1)});
    keys({key_esc}, 1000);

    const PlayResult result = run_puzzle(field, set);

    EXPECT_EQ(result.outcome, Abandoned);
    EXPECT_EQ(result.moves, 0);
    EXPECT_EQ(result.best_chain, 2);
    const auto& frames = headless::frames();
    ASSERT_EQ(frames.size(), 7u);
    const int chain_after[7] = {1, 1, 1, 1, 1, 2, 2};
    const int dango_after[7] = {5, 5, 5, 5, 5, 1, 1};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].time_ms, 100 * i);
        EXPECT_EQ(text_at(frames[i], 10, 166), sjis("現在の連鎖数:") + std::to_string(chain_after[i]));
        EXPECT_EQ(text_at(frames[i], 10, 150), sjis("最大の連鎖数:") + std::to_string(chain_after[i]));
        EXPECT_EQ(text_at(frames[i], 10, 22), sjis("残存だんご数:") + std::to_string(dango_after[i]));
        EXPECT_EQ(text_at(frames[i], 10, 118), sjis("現在の手数:0"));
    }
    // One delete sound per removal step, at that step's frame.
    EXPECT_EQ(delete_times(), (std::vector<int32_t>{0, 500}));
    EXPECT_EQ(sounds(), "DDX");
    EXPECT_EQ(field.cells[129], Blue);
    EXPECT_EQ(count_dango(field), 1);
}

TEST_F(PuzzleScreen, SettlingPausesKeepTheirLengthAcrossTheClockWrap) {
    // The millisecond count wraps at 2^31 (about 24.8 days): the steps on
    // either side of the wrap are still paced step_delay_ms apart.
    app_state.step_delay_ms = 100;
    const int64_t start = (int64_t{1} << 31) - 150;
    headless::set_clock_ms(start);
    Field field = make_field({"R", ".", ".", ".", "G", "G"});
    PieceSet set = tray({piece("RGBM", -1)});
    keys({key_esc}, 1000);

    run_puzzle(field, set);

    const auto& frames = headless::frames();
    ASSERT_EQ(frames.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<uint32_t>(frames[i].time_ms) & 0x7fffffffu,
                  static_cast<uint32_t>(start + 100 * i) & 0x7fffffffu)
            << "step " << i;
}

TEST_F(PuzzleScreen, WithoutDelayTheStepsTakeNoTimeAndPumpNothing) {
    Field field = make_field({"R", ".", ".", ".", "G", "G"});
    PieceSet set = tray({piece("RGBM", -1)});
    headless::close_window(5000);
    const int pending = static_cast<int>(headless::pending_inputs());

    const PlayResult result = run_puzzle(field, set);

    // Three Fell steps and the settled frame, all at virtual time 0; the
    // press wait then meets the closed window.
    EXPECT_EQ(pending, 1);
    ASSERT_EQ(headless::frames().size(), 4u);
    for (const Frame& f : headless::frames()) EXPECT_EQ(f.time_ms, 0);
    EXPECT_EQ(result.outcome, Abandoned);
    EXPECT_EQ(app_state.quit_requested, 1);
}

TEST_F(PuzzleScreen, ClosingTheWindowEndsEveryLaterPause) {
    app_state.step_delay_ms = 1000;
    Field field = make_field({"R", ".", ".", ".", ".", "G"});
    PieceSet set = tray({piece("RGBM", -1)});
    headless::close_window(10);

    const PlayResult result = run_puzzle(field, set);

    // The first pause ends when the window closes at 10 ms; the rest pump once.
    const auto& frames = headless::frames();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[1].time_ms, 10);
    EXPECT_LE(frames[4].time_ms, 14);
    EXPECT_EQ(result.outcome, Abandoned);
    EXPECT_EQ(app_state.quit_requested, 1);
}

TEST_F(PuzzleScreen, DangoInTheDropZoneOnEntryLoses) {
    const std::vector<std::string> rows = {"...R", "...G", "...B", "...G", "...B", "...G", "...B",
                                           "...G", "...B", "...G", "...B", "...G", "...B"};
    const struct {
        int key;
        const char* sound;
    } answers[] = {{key_enter, "D"}, {key_esc, "X"}};
    for (const auto& a : answers) {
        SCOPED_TRACE(a.sound);
        SetUp();
        Field field = make_field(rows);
        PieceSet set = tray({piece("RGBM", -1), piece("GGRR", 2)});
        const Field before = field;
        keys({a.key});
        const PlayResult result = run_puzzle(field, set);
        EXPECT_EQ(result.outcome, Lost);
        EXPECT_FALSE(is_won(result));
        ASSERT_EQ(headless::frames().size(), 1u);
        expect_frame(headless::frames()[0], before, set, {Choosing, 0, 0, 0, 0, 0, 2});
        EXPECT_EQ(sounds(), a.sound);
    }
}

TEST_F(PuzzleScreen, MovesThatWouldLeaveTheirRangeAreSilent) {
    Field field = make_field(calm_rows);
    PieceSet set = tray({piece("RGBM", 2), piece("GGRR", 2), piece("BMBM", 2)});
    // Choosing: up at the first piece (silent), down, down, down at the last
    // (silent), up; take; left at column 0 (silent); right nine times, the
    // ninth at column 8 (silent); cancel twice.
    keys({key_up, key_down, key_down, key_down, key_up, key_enter, key_left});
    for (int i = 0; i < 9; ++i) keys({key_right});
    keys({key_esc, key_esc});

    const PlayResult result = run_puzzle(field, set);

    EXPECT_EQ(result.outcome, Abandoned);
    EXPECT_EQ(sounds(), "CCC" "D" "CCCCCCCC" "XX");
    const auto& frames = headless::frames();
    ASSERT_EQ(frames.size(), 18u);  // the first frame and one per press but the last
    const int tray_at[6] = {0, 0, 1, 2, 2, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(tray_box(frames[i]).y1, 53 + 48 * tray_at[i]) << i;
        EXPECT_EQ(tray_box(frames[i]).color, yellow) << i;
    }
    EXPECT_EQ(over_drop_zone(frames[4]), "0:BM/BM");
    EXPECT_EQ(over_drop_zone(frames[5]), "0:GG/RR");
    EXPECT_EQ(drop_box(frames[6]).color, yellow);  // taken
    EXPECT_EQ(tray_box(frames[6]).color, red);
    EXPECT_EQ(drop_box(frames[7]).x1, 161);        // left at column 0
    EXPECT_EQ(drop_box(frames[15]).x1, 161 + 32 * 8);
    EXPECT_EQ(drop_box(frames[16]).x1, 161 + 32 * 8);  // right at column 8
    EXPECT_EQ(over_drop_zone(frames[16]), "8:GG/RR");
    EXPECT_EQ(set.pieces[1].stock, 2);
}

TEST_F(PuzzleScreen, UpAndDownNeverActWithOnePiece) {
    Field field = make_field(calm_rows);
    PieceSet set = tray({piece("RGBM", 1)});
    keys({key_up, key_down, key_esc});
    EXPECT_EQ(run_puzzle(field, set).outcome, Abandoned);
    EXPECT_EQ(sounds(), "X");
    for (const Frame& f : headless::frames()) EXPECT_EQ(tray_box(f).y1, 53);
}

TEST_F(PuzzleScreen, RotationChangesThePieceInTheTray) {
    Field field = make_field(calm_rows);
    PieceSet set = tray({piece("RGBM", -1)});
    // Take, four clockwise turns, one counter-clockwise, one clockwise, cancel twice.
    keys({key_enter, key_up, key_up, key_up, key_up, key_down, key_up, key_esc, key_esc});

    run_puzzle(field, set);

    const auto& frames = headless::frames();
    ASSERT_EQ(frames.size(), 9u);
    const char* shown[9] = {"0:RG/BM", "0:RG/BM", "0:BR/MG", "0:MB/GR", "0:GM/RB",
                            "0:RG/BM", "0:GM/RB", "0:RG/BM", "0:RG/BM"};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(over_drop_zone(frames[i]), shown[i]) << i;
    // The tray shows the same turned piece.
    EXPECT_EQ(tray_piece(frames[2], 0), "BRMG");
    EXPECT_EQ(tray_piece(frames[6], 0), "GMRB");
    EXPECT_EQ(sounds(), "DCCCCCCXX");
    EXPECT_EQ(cells_of(set.pieces[0]), "RGBM");
}

TEST_F(PuzzleScreen, RotationHelpers) {
    Piece p = piece("RGBM", 1);
    rotate_clockwise(p);
    EXPECT_EQ(cells_of(p), "BRMG");
    rotate_counterclockwise(p);
    EXPECT_EQ(cells_of(p), "RGBM");
    rotate_counterclockwise(p);
    EXPECT_EQ(cells_of(p), "GMRB");
    for (int i = 0; i < 3; ++i) rotate_counterclockwise(p);
    EXPECT_EQ(cells_of(p), "RGBM");
}

TEST_F(PuzzleScreen, DroppedPieceKeepsItsRotationAndColumn) {
    Field field = make_field({"........BR"});
    PieceSet set = tray({piece("RGBM", 3), piece("GGRR", 1)});
    // Take, right twice, turn clockwise, drop; take the same piece again, cancel twice.
    keys({key_enter, key_right, key_right, key_up, key_enter, key_enter, key_esc, key_esc});

    const PlayResult result = run_puzzle(field, set);

    EXPECT_EQ(result.outcome, Abandoned);
    EXPECT_EQ(result.moves, 1);
    EXPECT_EQ(cells_of(set.pieces[0]), "BRMG");
    EXPECT_EQ(set.pieces[0].stock, 2);
    EXPECT_EQ(set.pieces[1].stock, 1);
    // The turned piece landed at columns 2 and 3: B over M, R over G.
    EXPECT_EQ(show_cells(field, 110, 4), "..BR");
    EXPECT_EQ(show_cells(field, 120, 4), "..MG");
    const Frame& again = headless::frames()[headless::frames().size() - 2];
    EXPECT_EQ(over_drop_zone(again), "2:BR/MG");
    EXPECT_EQ(drop_box(again).color, yellow);
    EXPECT_EQ(text_at(again, 544, 62), sjis("×2"));
    EXPECT_EQ(text_at(again, 10, 118), sjis("現在の手数:1"));
}

TEST_F(PuzzleScreen, UsedUpPieceCannotBeTaken) {
    Field field = make_field(calm_rows);
    PieceSet set = tray({piece("RGBM", 2), piece("GGRR", 0)});
    // Down to the used-up piece, select on it (silent), then up and select
    // together: the cursor moves up and the piece there is taken.
    keys({key_down, key_enter});
    headless::press({key_up, key_enter});
    keys({key_esc, key_esc});

    run_puzzle(field, set);

    EXPECT_EQ(sounds(), "C" "CD" "XX");
    const auto& frames = headless::frames();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(text_at(frames[2], 544, 110), sjis("×0"));
    EXPECT_EQ(tray_box(frames[2]).y1, 101);
    EXPECT_EQ(tray_box(frames[2]).color, yellow);  // still choosing
    EXPECT_EQ(over_drop_zone(frames[2]), "0:GG/RR");
    EXPECT_EQ(tray_box(frames[3]).y1, 53);
    EXPECT_EQ(drop_box(frames[3]).color, yellow);
    EXPECT_EQ(over_drop_zone(frames[3]), "0:RG/BM");
}

TEST_F(PuzzleScreen, CancelWhilePositioningKeepsColumnAndRotation) {
    Field field = make_field(calm_rows);
    PieceSet set = tray({piece("RGBM", 2), piece("GGRR", 2)});
    keys({key_enter, key_right, key_right, key_up, key_esc, key_esc});

    const PlayResult result = run_puzzle(field, set);

    EXPECT_EQ(result.outcome, Abandoned);
    EXPECT_EQ(result.moves, 0);
    EXPECT_EQ(sounds(), "DCCCXX");
    const Frame& back = headless::frames().back();
    ASSERT_EQ(headless::frames().size(), 6u);
    EXPECT_EQ(over_drop_zone(back), "2:BR/MG");
    EXPECT_EQ(drop_box(back).color, red);
    EXPECT_EQ(drop_box(back).x1, 161 + 64);
    EXPECT_EQ(tray_box(back).color, yellow);
    EXPECT_EQ(cells_of(set.pieces[0]), "BRMG");
    EXPECT_EQ(set.pieces[0].stock, 2);
    EXPECT_EQ(count_dango(field), count_dango(make_field(calm_rows)));
}

TEST_F(PuzzleScreen, RightAndSelectTogetherMoveThenDrop) {
    Field field = make_field({".........B"});
    PieceSet set = tray({piece("RGBM", -1)});
    keys({key_enter});
    headless::press({key_right, key_enter});
    keys({key_esc});

    const PlayResult result = run_puzzle(field, set);

    EXPECT_EQ(result.outcome, Abandoned);
    EXPECT_EQ(result.moves, 1);
    EXPECT_EQ(sounds(), "D" "CD" "X");
    EXPECT_EQ(show_cells(field, 110, 10), ".RG.......");
    EXPECT_EQ(show_cells(field, 120, 10), ".BM......B");
    // Eleven Fell steps and the settled one after the drop, then the last
    // frame is in choosing with the settled field.
    ASSERT_EQ(headless::frames().size(), 2u + 12u);
    const Frame& first_fall = headless::frames()[2];
    EXPECT_EQ(drop_box(first_fall).color, red);
    EXPECT_EQ(drop_box(first_fall).x1, 161 + 32);
    EXPECT_EQ(tray_box(first_fall).color, red);
    EXPECT_EQ(big_dots(first_fall), 5);  // the field only: no piece over the zone
    EXPECT_EQ(tray_box(headless::frames().back()).color, yellow);
}

TEST_F(PuzzleScreen, SelectAndCancelTogetherDropAndKeepPositioning) {
    Field field = make_field({".........B"});
    PieceSet set = tray({piece("RGBM", 2), piece("GGRR", 2)});
    keys({key_enter});
    headless::press({key_enter, key_esc});
    keys({key_esc, key_esc});

    const PlayResult result = run_puzzle(field, set);

    EXPECT_EQ(result.outcome, Abandoned);
    EXPECT_EQ(result.moves, 1);
    EXPECT_EQ(set.pieces[0].stock, 1);
    EXPECT_EQ(sounds(), "D" "DX" "XX");
    const auto& frames = headless::frames();
    ASSERT_EQ(frames.size(), 2u + 12u + 1u);
    // Every settling frame and the settled one: still positioning the same piece.
    for (size_t i = 2; i < 14; ++i) {
        EXPECT_EQ(drop_box(frames[i]).color, yellow) << i;
        EXPECT_EQ(tray_box(frames[i]).color, red) << i;
    }
    EXPECT_EQ(over_drop_zone(frames[13]), "0:RG/BM");
    EXPECT_EQ(text_at(frames[13], 10, 118), sjis("現在の手数:1"));
    EXPECT_EQ(tray_box(frames[14]).color, yellow);  // one cancel back to choosing
}

TEST_F(PuzzleScreen, TwoRemovalStepsMakeAChainOfTwo) {
    app_state.step_delay_ms = 50;
    // Column 0 holds three R, column 2 one G. The piece lands G over R in
    // column 0 and G over G in column 1: the four R go, the G above them
    // falls beside the others and that four goes in a later step.
    Field field = make_field({"R.........", "R.........", "R.G......B"});
    PieceSet set = tray({piece("GGRG", -1)});
    keys({key_enter, key_enter});
    keys({key_left}, 2000);  // acts on nothing, but resets the chain
    keys({key_esc});

    const PlayResult result = run_puzzle(field, set);

    EXPECT_EQ(result.outcome, Abandoned);
    EXPECT_EQ(result.moves, 1);
    EXPECT_EQ(result.best_chain, 2);
    EXPECT_EQ(show_cells(field, 120, 10), ".........B");
    const auto& frames = headless::frames();
    // Two key frames; 11 Fell, Removed, 4 Fell, Removed, Settled; two more key frames.
    ASSERT_EQ(frames.size(), 2u + 18u + 1u);
    const Frame& first_step = frames[2];
    const Frame& first_removal = frames[2 + 11];
    const Frame& second_removal = frames[2 + 16];
    const Frame& settled = frames[2 + 17];
    for (size_t i = 3; i < 20; ++i) EXPECT_EQ(frames[i].time_ms - frames[i - 1].time_ms, 50) << i;
    EXPECT_EQ(counters(first_removal), expected_counters(5, 0, 4, 1, 0, 1, 1, 1));
    EXPECT_EQ(counters(second_removal), expected_counters(1, 0, 0, 1, 0, 1, 2, 2));
    EXPECT_EQ(counters(settled), expected_counters(1, 0, 0, 1, 0, 1, 2, 2));
    EXPECT_EQ(counters(frames[20]), expected_counters(1, 0, 0, 1, 0, 1, 2, 0));
    EXPECT_EQ(text_at(frames[12], 10, 166), sjis("現在の連鎖数:0"));
    // Taking and dropping, then one delete sound at each removal frame.
    EXPECT_EQ(sounds(), "DDDDX");
    EXPECT_EQ(delete_times(), (std::vector<int32_t>{frames[1].time_ms - 1, first_step.time_ms - 1,
                                                    first_removal.time_ms, second_removal.time_ms}));
}

struct EndCase {
    const char* name;
    std::vector<Piece> pieces;
    bool leftover;      // a B in column 9 that no chain removes
    int message;        // 0 none: the game goes on
};

TEST_F(PuzzleScreen, EndTestAfterTheLastChainHasSettled) {
    const std::vector<EndCase> cases = {
        {"last finite piece empties the field", {piece("GGRG", 1)}, false, 1},
        {"finite stock used up with dango left", {piece("GGRG", 1)}, true, 2},
        {"empty field but stock left", {piece("GGRG", 1), piece("BBMM", 1)}, false, 0},
        {"unlimited piece empties the field", {piece("GGRG", -1)}, false, 1},
        {"unlimited piece, dango left", {piece("GGRG", -1)}, true, 0},
        {"used-up finite piece beside an unlimited one", {piece("GGRG", 1), piece("BBMM", -1)}, false, 1},
    };
    for (const EndCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        SetUp();
        Field field = make_field({"R.........", "R.........", tc.leftover ? "R.G......B" : "R.G......."});
        PieceSet set{};
        for (const Piece& p : tc.pieces) set.pieces[set.count++] = p;
        keys({key_enter, key_enter, tc.message != 0 ? key_enter : key_esc});

        const PlayResult result = run_puzzle(field, set);

        const auto& frames = headless::frames();
        ASSERT_EQ(frames.size(), 2u + 18u);
        for (size_t i = 0; i < 19; ++i) {
            EXPECT_FALSE(frames[i].has("Mission is complete.")) << i;
            EXPECT_FALSE(frames[i].has("Mission is failure.")) << i;
        }
        const Frame& settled = frames[19];
        EXPECT_EQ(text_at(settled, 10, 166), sjis("現在の連鎖数:2"));
        EXPECT_EQ(result.moves, 1);
        EXPECT_EQ(result.best_chain, 2);
        if (tc.message == 0) {
            EXPECT_EQ(result.outcome, Abandoned);  // the game went on; the third press left the tray
            EXPECT_EQ(sounds(), "DDDDX");
            continue;
        }
        expect_frame(settled, field, set, {Choosing, 0, 0, 1, 2, 2, tc.message});
        EXPECT_EQ(result.outcome, tc.message == 1 ? Won : Lost);
        EXPECT_EQ(is_won(result), tc.message == 1);
        EXPECT_EQ(sounds(), "DDDDD");  // take, drop, two removals, confirm
        EXPECT_EQ(app_state.quit_requested, 0);
    }
}

TEST_F(PuzzleScreen, DropOntoFullColumnsLosesThroughTheDropZone) {
    // Columns 0 and 1 full up to row 2: nothing falls and the piece rests in the zone.
    Field field = make_field({"RG", "GR", "RG", "GR", "RG", "GR", "RG", "GR", "RG", "GR", "RG"});
    PieceSet set = tray({piece("BMMB", -1)});
    keys({key_enter, key_enter, key_enter});

    const PlayResult result = run_puzzle(field, set);

    EXPECT_EQ(result.outcome, Lost);
    EXPECT_EQ(result.moves, 1);
    ASSERT_EQ(headless::frames().size(), 3u);
    EXPECT_TRUE(headless::frames()[2].has("Mission is failure."));
    EXPECT_EQ(show_cells(field, 0, 2), "BM");
    EXPECT_EQ(show_cells(field, 10, 2), "MB");
}

TEST_F(PuzzleScreen, ClosingTheWindowDuringTheWonMessageAbandons) {
    Field field{};
    PieceSet set = tray({piece("RGBM", -1)});
    headless::close_window();

    const PlayResult result = run_puzzle(field, set);

    EXPECT_EQ(result.outcome, Abandoned);
    EXPECT_EQ(app_state.quit_requested, 1);
    ASSERT_EQ(headless::frames().size(), 1u);
    EXPECT_TRUE(headless::frames()[0].has("Mission is complete."));
    EXPECT_EQ(sounds(), "");
}

TEST_F(PuzzleScreen, OtherKeysInTheEndWaitChangeNothing) {
    Field field{};
    PieceSet set = tray({piece("RGBM", -1)});
    keys({key_left, key_up, key_down, key_right, key_pad_enter});
    headless::press_pad(pad_up);
    keys({key_esc});

    const PlayResult result = run_puzzle(field, set);

    EXPECT_EQ(result.outcome, Won);
    EXPECT_TRUE(is_won(result));
    EXPECT_EQ(headless::frames().size(), 1u);
    EXPECT_EQ(sounds(), "X");
    EXPECT_EQ(headless::pending_inputs(), 1u);
}

TEST_F(PuzzleScreen, JoypadDirectionsAndButtons) {
    app_state.select_button = 5;  // pad button 1, bit value 16
    app_state.cancel_button = 6;  // pad button 2, bit value 32
    Field field = make_field(calm_rows);
    PieceSet set = tray({piece("RGBM", -1), piece("GGRR", -1)});
    for (uint32_t bits : {pad_down, pad_up, 16u, pad_right, pad_left, pad_right, pad_up, pad_down, pad_down, 32u, 32u})
        headless::press_pad(bits);

    const PlayResult result = run_puzzle(field, set);

    EXPECT_EQ(result.outcome, Abandoned);
    EXPECT_EQ(sounds(), "CC" "D" "CCC" "CCC" "XX");
    const auto& frames = headless::frames();
    ASSERT_EQ(frames.size(), 11u);
    EXPECT_EQ(tray_box(frames[1]).y1, 101);
    EXPECT_EQ(over_drop_zone(frames[6]), "1:RG/BM");
    EXPECT_EQ(over_drop_zone(frames[7]), "1:BR/MG");
    EXPECT_EQ(over_drop_zone(frames[9]), "1:GM/RB");
    EXPECT_EQ(tray_box(frames[10]).color, yellow);
}

TEST_F(PuzzleScreen, DropAndEndTestHelpers) {
    Field field = make_field({"R........."});
    Piece p = piece("RGBM", 1);
    drop_piece(field, p, 8);
    EXPECT_EQ(show_cells(field, 0, 10), "........RG");
    EXPECT_EQ(show_cells(field, 10, 10), "........BM");
    EXPECT_EQ(p.stock, 0);
    Piece unlimited = piece("RGBM", -1);
    Field other{};
    drop_piece(other, unlimited, 0);
    EXPECT_EQ(unlimited.stock, -1);
    // A column off the zone writes nothing.
    drop_piece(other, unlimited, 9);
    drop_piece(other, unlimited, -1);
    EXPECT_EQ(count_dango(other), 4);

    const PieceSet used_up = tray({piece("RGBM", 0)});
    const PieceSet finite = tray({piece("RGBM", 0), piece("RGBM", 2)});
    const PieceSet endless = tray({piece("RGBM", 0), piece("RGBM", -1)});
    const PieceSet both = tray({piece("RGBM", -3), piece("RGBM", 2)});
    EXPECT_EQ(stock_status(used_up), 0);
    EXPECT_EQ(stock_status(finite), 1);
    EXPECT_EQ(stock_status(endless), 2);
    EXPECT_EQ(stock_status(both), 3);
    const Field empty{};
    const Field rest = make_field({"R"});
    EXPECT_EQ(end_test(empty, used_up), 1);
    EXPECT_EQ(end_test(empty, finite), 0);
    EXPECT_EQ(end_test(empty, endless), 1);
    EXPECT_EQ(end_test(rest, used_up), 2);
    EXPECT_EQ(end_test(rest, finite), 0);
    EXPECT_EQ(end_test(rest, endless), 0);
    EXPECT_EQ(end_test(field, endless), 2);  // dango in the drop zone
    // Pieces past `count` take no part.
    PieceSet short_set = finite;
    short_set.count = 1;
    EXPECT_EQ(stock_status(short_set), 0);
}

}  // namespace
