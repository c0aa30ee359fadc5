// The screens for every player: shapes that tell the dango apart under every
// kind of colour blindness, English on every screen with nothing cut off or
// overlapping, the settings files that ask for them; and without them every
// frame stays as it was, pixel for pixel.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "screens/look.h"
#include "modes_fixture.h"
#include "platform/text.h"
#include "screen_tour.h"
#include "app/app.h"
#include "modes/modes.h"
#include "screens/start.h"

using namespace modes_test;

namespace {

class Access : public ModesTest {};

std::string hash_list(const std::vector<uint64_t>& hashes) {
    std::string s;
    char buf[32];
    for (uint64_t h : hashes) {
        std::snprintf(buf, sizeof buf, "0x%016" PRIx64 "ull, ", h);
        s += buf;
    }
    return s;
}

// The tour shows what it sets out to show.
TEST_F(Access, TheTourReachesEveryScreen) {
    const std::map<std::string, std::vector<const char*>> shown = {
        {"title", {"Practice Mode", "Exit"}},
        {"practice", {"\x82\xbe\x82\xf1\x82\xb2\x82\xcc\x8c\xc2\x90\x94"}},  // だんごの個数
        {"challenge_won", {"Level8", "Mission is complete."}},
        {"challenge_lost", {"Mission is failure."}},
        {"record_empty", {"Record"}},
        {"record_with_data", {"Challenge Series"}},
    };
    for (const screen_tour::Scene& scene : screen_tour::scenes()) {
        SCOPED_TRACE(scene.name);
        fs::remove_all("Save_data");
        fs::create_directory("Save_data");
        const std::vector<headless::Frame> frames = screen_tour::run_scene(scene);
        ASSERT_FALSE(frames.empty());
        for (const char* text : shown.at(scene.name)) {
            bool found = false;
            for (const headless::Frame& f : frames) found = found || f.has(text);
            EXPECT_TRUE(found) << text;
        }
    }
}

TEST_F(Access, WithoutTheOptionsEveryFrameIsAsBefore) {
    for (const screen_tour::Scene& scene : screen_tour::scenes()) {
        SCOPED_TRACE(scene.name);
        // A fresh folder for each scene: no settings files, no saves.
        fs::remove_all("Save_data");
        fs::create_directory("Save_data");
        std::vector<uint64_t> got;
        for (const headless::Frame& f : screen_tour::run_scene(scene)) got.push_back(screen_tour::pixel_hash(f));
        auto it = screen_tour::frames_before.find(scene.name);
        if (it == screen_tour::frames_before.end()) {
            ADD_FAILURE() << "{\"" << scene.name << "\", {" << hash_list(got) << "}},";
            continue;
        }
        EXPECT_EQ(got, it->second) << "now: {\"" << scene.name << "\", {" << hash_list(got) << "}},";
    }
}


// ---- The settings files ------------------------------------------------------------

TEST_F(Access, ShapesAndEnglishAreOnWithOneCharacterInTheirFiles) {
    fs::create_directory("Configuration_data");
    // bytes in the file ("<none>": no file) | on
    const std::vector<std::pair<std::string, bool>> table = {
        {"<none>", false}, {"", false}, {"\r\r", false}, {"\x1a" "abc", false}, {"x", true},
        {"\n", true},      {"yes", true}, {std::string(5000, 'x'), true},
    };
    for (const char* name : {"shapes", "english"}) {
        for (const auto& [bytes, on] : table) {
            SCOPED_TRACE(std::string(name) + " holding " + std::to_string(bytes.size()) + " bytes");
            const fs::path file = fs::path("Configuration_data") / name;
            fs::remove(file);
            if (bytes != "<none>") write_file(file, bytes);
            app_state = AppState{};
            configure_from_settings();
            const uint8_t got = std::string(name) == "shapes" ? app_state.shapes : app_state.english;
            EXPECT_EQ(got, on ? 1 : 0);
        }
        fs::remove(fs::path("Configuration_data") / name);
    }
    // A folder in the file's place is no file.
    fs::create_directory("Configuration_data/shapes");
    configure_from_settings();
    EXPECT_EQ(app_state.shapes, 0);
}

// ---- Shapes under simulated colour blindness ---------------------------------------------

// Machado, Oliveira and Fernandes (2009), severity 1.0, on linear RGB.
struct Deficiency {
    const char* name;
    double m[3][3];
};
const Deficiency deficiencies[] = {
    {"protanopia", {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}},
    {"deuteranopia", {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}},
    {"tritanopia", {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}},
};

double to_linear(int c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
int to_srgb(double v) {
    v = std::clamp(v, 0.0, 1.0);
    const double s = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return static_cast<int>(std::lround(s * 255));
}
uint32_t simulate(const Deficiency& d, uint32_t px) {
    const double rgb[3] = {to_linear(px >> 16 & 255), to_linear(px >> 8 & 255), to_linear(px & 255)};
    int out[3];
    for (int i = 0; i < 3; ++i) out[i] = to_srgb(d.m[i][0] * rgb[0] + d.m[i][1] * rgb[1] + d.m[i][2] * rgb[2]);
    return static_cast<uint32_t>(out[0] << 16 | out[1] << 8 | out[2]);
}

// CIE 1976 colour difference of two sRGB colours.
double delta_e(uint32_t a, uint32_t b) {
    auto lab = [](uint32_t px, double out[3]) {
        const double r = to_linear(px >> 16 & 255), g = to_linear(px >> 8 & 255), bl = to_linear(px & 255);
        const double xyz[3] = {(0.4124 * r + 0.3576 * g + 0.1805 * bl) / 0.95047, 0.2126 * r + 0.7152 * g + 0.0722 * bl,
                               (0.0193 * r + 0.1192 * g + 0.9505 * bl) / 1.08883};
        double f[3];
        for (int i = 0; i < 3; ++i) f[i] = xyz[i] > 0.008856 ? std::cbrt(xyz[i]) : 7.787 * xyz[i] + 16.0 / 116;
        out[0] = 116 * f[1] - 16, out[1] = 500 * (f[0] - f[1]), out[2] = 200 * (f[1] - f[2]);
    };
    double p[3], q[3];
    lab(a, p), lab(b, q);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

// The ink of a two-byte character at a size, from the game's glyph table:
// size x size cells, row by row.
std::vector<bool> glyph_mask(int size, const std::string& sjis) {
    std::vector<bool> mask(static_cast<size_t>(size * size));
    const unsigned code = static_cast<unsigned char>(sjis[0]) << 8 | static_cast<unsigned char>(sjis[1]);
    const GlyphEntry* g = text_glyph(size, code);
    if (!g) return mask;
    const uint8_t* p = glyph_ink + g->offset;
    int row = 0;
    for (unsigned b = 0; b < g->bands; ++b) {
        const int rows = p[0], runs = p[1];
        for (int r = row; r < row + rows; ++r)
            for (int k = 0; k < runs; ++k)
                for (int x = p[2 + 2 * k]; x < p[2 + 2 * k] + p[3 + 2 * k]; ++x) mask[static_cast<size_t>(r * size + x)] = true;
        row += rows;
        p += 2 + 2 * runs;
    }
    return mask;
}

// A settled field of all four colours, none four together, and a tray of
// two pieces of all four.
Field four_colour_field() {
    Field f{};
    const int8_t bottom[10] = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2};
    const int8_t above[10] = {3, 4, 1, 2, 3, 4, 1, 2, 3, 4};
    for (int c = 0; c < 10; ++c) {
        f.cells[120 + c] = bottom[c];
        f.cells[110 + c] = above[c];
    }
    return f;
}

// Where a dango of a frame is, what it is, and its ink on the simulated
// pixels, leaving out pixels that a box or a line covers.
struct Seen {
    int x, y, size, color;
    std::vector<bool> ink, covered;
};

std::vector<Seen> dango_seen(const headless::Frame& f, const Deficiency& d) {
    std::set<int> lines;  // pixel indices under boxes and lines
    for (const ShapeRecord& s : f.shapes) {
        if (s.kind == 'B') {
            for (int x = s.x1; x < s.x2; ++x) lines.insert(s.y1 * screen_width + x), lines.insert((s.y2 - 1) * screen_width + x);
            for (int y = s.y1; y < s.y2; ++y) lines.insert(y * screen_width + s.x1), lines.insert(y * screen_width + s.x2 - 1);
        } else if (s.y1 == s.y2) {
            for (int x = std::min(s.x1, s.x2); x <= std::max(s.x1, s.x2); ++x) lines.insert(s.y1 * screen_width + x);
        }
    }
    std::vector<std::string> shapes;
    for (int c = 1; c <= 4; ++c) shapes.push_back(dango_glyph(c));
    std::vector<Seen> out;
    for (const TextRecord& t : f.texts) {
        // A dango alone, or the one in a colour counter after its full-width space.
        int x = t.x;
        std::string glyph = t.text;
        if (glyph.size() > 2 && glyph.compare(0, 2, "\x81\x40") == 0) {
            glyph = glyph.substr(2, 2);
            x += t.size;
        }
        if (std::find(shapes.begin(), shapes.end(), glyph) == shapes.end()) continue;
        Seen s{x, t.y, t.size, color_code(t.color), {}, {}};
        for (int dy = 0; dy < t.size; ++dy) {
            for (int dx = 0; dx < t.size; ++dx) {
                const int at = (t.y + dy) * screen_width + x + dx;
                const uint32_t px = simulate(d, f.pixels[static_cast<size_t>(at)]);
                // Ink is anything not black, whatever its colour.
                s.ink.push_back(std::max({px >> 16 & 255, px >> 8 & 255, px & 255}) > 24);
                s.covered.push_back(lines.count(at) > 0);
            }
        }
        out.push_back(std::move(s));
    }
    return out;
}

// The shape (colour code 1 to 4) whose ink is nearest to what was seen, and
// the distances to the nearest and the next nearest in pixels.
struct Verdict {
    int shape, nearest, next;
};
Verdict classify(const Seen& s) {
    Verdict v{0, 1 << 30, 1 << 30};
    for (int c = 1; c <= 4; ++c) {
        const std::vector<bool> ref = glyph_mask(s.size, dango_glyph(c));
        int distance = 0;
        for (size_t i = 0; i < ref.size(); ++i) distance += !s.covered[i] && ref[i] != s.ink[i];
        if (distance < v.nearest) {
            v.next = v.nearest;
            v.nearest = distance;
            v.shape = c;
        } else if (distance < v.next) {
            v.next = distance;
        }
    }
    return v;
}

TEST_F(Access, ShapesTellTheFourDangoApartUnderEveryColourBlindness) {
    app_state.shapes = 1;
    Field field = four_colour_field();
    PieceSet pieces{};
    pieces.count = 2;
    pieces.pieces[0] = Piece{{1, 2, 3, 4}, -1};
    pieces.pieces[1] = Piece{{3, 4, 1, 2}, -1};
    headless::keep_frame_pixels(true);
    press_keys({key_enter, key_esc, key_esc});  // the piece taken, put back, the game left
    run_puzzle(field, pieces);
    const auto& frames = headless::frames();
    ASSERT_EQ(frames.size(), 3u);

    for (const headless::Frame& f : frames) {
        for (const Deficiency& d : deficiencies) {
            SCOPED_TRACE(d.name);
            const std::vector<Seen> seen = dango_seen(f, d);
            // 20 in the field, 4 over the drop zone, 8 in the tray, 4 counters.
            ASSERT_EQ(seen.size(), 36u);
            std::map<int, int> per_size;
            for (const Seen& s : seen) {
                SCOPED_TRACE(testing::Message() << "dango of colour " << s.color << " at " << s.x << "," << s.y);
                ++per_size[s.size];
                const Verdict v = classify(s);
                EXPECT_EQ(v.shape, s.color);
                EXPECT_EQ(v.nearest, 0) << "its shape is whole";
                // The next nearest shape differs in a good part of the cell.
                EXPECT_GE(v.next, s.size * s.size / 10);
            }
            EXPECT_EQ(per_size[32], 24);
            EXPECT_EQ(per_size[16], 12);
        }
    }
}

// Why: without shapes the four kinds have one and the same ink, and under
// protanopia blue and magenta are nearly one colour, under deuteranopia red
// and green are far closer than they were.
TEST_F(Access, WithoutShapesOnlyTheColourTellsThemApart) {
    Field field = four_colour_field();
    PieceSet pieces{};
    pieces.count = 1;
    pieces.pieces[0] = Piece{{1, 2, 3, 4}, -1};
    headless::keep_frame_pixels(true);
    press_keys({key_esc});
    run_puzzle(field, pieces);
    ASSERT_EQ(headless::frames().size(), 1u);
    const std::vector<Seen> seen = dango_seen(headless::frames()[0], deficiencies[0]);
    ASSERT_EQ(seen.size(), 32u);
    std::vector<const Seen*> field_dango;
    for (const Seen& s : seen) {
        if (s.size == 32 && s.y >= 97) field_dango.push_back(&s);
    }
    ASSERT_EQ(field_dango.size(), 20u);
    for (const Seen* s : field_dango) EXPECT_EQ(s->ink, field_dango[0]->ink);
    const uint32_t blue = 0x6464FF, magenta = 0xFF00FF, red = 0xFF0000, green = 0x00FF00;
    EXPECT_LT(delta_e(simulate(deficiencies[0], blue), simulate(deficiencies[0], magenta)), 10.0);
    EXPECT_GT(delta_e(blue, magenta), 50.0);
    EXPECT_LT(delta_e(simulate(deficiencies[1], red), simulate(deficiencies[1], green)),
              delta_e(red, green) / 3);
}

TEST_F(Access, TheTitleShowsTheFourShapesInTheirColours) {
    app_state.shapes = 1;
    headless::close_window();
    run_title_menu();
    ASSERT_EQ(headless::frames().size(), 1u);
    const headless::Frame& f = headless::frames()[0];
    const char* const shapes[4] = {"●", "▲", "▼", "★"};
    for (int i = 0; i < 4; ++i) {
        const TextRecord& t = f.texts[static_cast<size_t>(i)];
        EXPECT_EQ(t.text, headless::sjis(shapes[i]));
        EXPECT_EQ(std::tie(t.x, t.y, t.size), std::make_tuple(30 + 75 * i, 30 + 75 * i, 128));
        EXPECT_EQ(color_code(t.color), i + 1);
    }
    // The last dot lies over the others: its shape shows whole down to the
    // first menu item, at y = 320.
    const std::vector<bool> star = glyph_mask(128, headless::sjis("★"));
    int differ = 0;
    for (int dy = 0; dy < 320 - 255; ++dy)
        for (int dx = 0; dx < 128; ++dx)
            differ += star[static_cast<size_t>(dy * 128 + dx)] !=
                      (headless::last_pixels()[static_cast<size_t>((255 + dy) * screen_width + 255 + dx)] == 0xFF00FFu);
    EXPECT_EQ(differ, 0);
}


// ---- English ---------------------------------------------------------------------------------

bool is_japanese(uint32_t u) {
    return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xFF66 && u <= 0xFF9F) ||
           u == 0x3005;
}

// The characters of a text, decoded, and where each one's cell begins and
// ends, counted from the text's x.
struct Cell {
    uint32_t u;
    int x0, x1;
};
std::vector<Cell> cells_of(const TextRecord& t) {
    std::vector<Cell> out;
    int pen = 0;
    for (const char* p = t.text.c_str(); *p;) {
        const SjisChar c = sjis_next(p);
        const int w = c.bytes == 2 ? t.size : t.size / 2;
        out.push_back({c.codepoint, pen, pen + w});
        pen += w;
        p += c.bytes;
    }
    return out;
}

// The box a text shows in: from its first to its last character that is not
// a space, the whole cell height. Empty (x0 == x1) for a text of spaces.
struct Box {
    int x0, y0, x1, y1;
    bool meets(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};
Box box_of(const TextRecord& t) {
    Box b{t.x, t.y, t.x, t.y + t.size};
    bool any = false;
    for (const Cell& c : cells_of(t)) {
        if (c.u == ' ' || c.u == 0x3000) continue;
        if (!any) b.x0 = t.x + c.x0;
        b.x1 = t.x + c.x1;
        any = true;
    }
    return b;
}

bool is_dango_text(const std::string& text) {
    for (int c = 1; c <= 4; ++c)
        if (text == dango_glyph(c)) return true;
    return false;
}

// Nothing Japanese; every text whole on the screen; no words over words, nor
// over a frame line (boxes and level lines; the title's diagonal bar is a
// picture), nor over a dango (but the end messages, which stand over the
// field as they always have). The title's shadowed name is one text drawn
// twice, and its big dots are a picture under the name and the menu, as
// they always were.
void expect_clean_english(const headless::Frame& f) {
    std::vector<std::pair<const TextRecord*, Box>> words;
    std::vector<Box> dango, lines;
    for (const TextRecord& t : f.texts) {
        for (const Cell& c : cells_of(t)) EXPECT_FALSE(is_japanese(c.u)) << "U+" << std::hex << c.u << " in a text";
        const Box b = box_of(t);
        EXPECT_TRUE(b.x0 >= 0 && b.y0 >= 0 && b.x1 <= screen_width && b.y1 <= screen_height)
            << "\"" << t.text << "\" at " << t.x << "," << t.y << " runs off the screen";
        if (is_dango_text(t.text)) {
            // The title's four big dots are a picture behind its name and menu.
            if (t.size < 128) dango.push_back(b);
        } else if (b.x1 > b.x0) {
            words.push_back({&t, b});
        }
    }
    for (const ShapeRecord& s : f.shapes) {
        if (s.kind == 'B') {
            lines.push_back({s.x1, s.y1, s.x2, s.y1 + 1});
            lines.push_back({s.x1, s.y2 - 1, s.x2, s.y2});
            lines.push_back({s.x1, s.y1, s.x1 + 1, s.y2});
            lines.push_back({s.x2 - 1, s.y1, s.x2, s.y2});
        } else if (s.y1 == s.y2) {
            lines.push_back({std::min(s.x1, s.x2), s.y1, std::max(s.x1, s.x2), s.y1 + 1});
        } else if (s.x1 == s.x2) {
            lines.push_back({s.x1, std::min(s.y1, s.y2), s.x1 + 1, std::max(s.y1, s.y2)});
        }
    }
    for (size_t i = 0; i < words.size(); ++i) {
        const TextRecord& t = *words[i].first;
        const Box& b = words[i].second;
        for (size_t j = i + 1; j < words.size(); ++j) {
            if (words[j].first->text == t.text) continue;
            EXPECT_FALSE(b.meets(words[j].second)) << "\"" << t.text << "\" and \"" << words[j].first->text << "\"";
        }
        for (const Box& l : lines) EXPECT_FALSE(b.meets(l)) << "\"" << t.text << "\" and a frame line";
        const bool end_message = t.text.find("Mission is") == 0 || t.text.find("Press Enter Key.") != std::string::npos;
        if (end_message) continue;
        for (const Box& d : dango) EXPECT_FALSE(b.meets(d)) << "\"" << t.text << "\" and a dango";
    }
}

TEST_F(Access, EnglishScreensHoldNoJapaneseAndNothingOverlaps) {
    for (uint8_t shapes : {0, 1}) {
        for (const screen_tour::Scene& scene : screen_tour::scenes()) {
            SCOPED_TRACE(std::string(scene.name) + (shapes ? " with shapes" : ""));
            fs::remove_all("Save_data");
            fs::create_directory("Save_data");
            app_state.english = 1;
            app_state.shapes = shapes;
            const std::vector<headless::Frame> frames = screen_tour::run_scene(scene);
            ASSERT_FALSE(frames.empty());
            for (size_t i = 0; i < frames.size(); ++i) {
                SCOPED_TRACE("frame " + std::to_string(i));
                expect_clean_english(frames[i]);
            }
        }
    }
}

// The record screen's words and where they stand: each figure of a row lies
// under its heading, and each level's mark under its label.
TEST_F(Access, EnglishRecordFiguresStandUnderTheirHeadings) {
    app_state.english = 1;
    // With data for Easy and Hard; no logs for Normal, so its row shows the
    // placeholders. Large numbers too, as a long log could give.
    append_practice_log(Easy, 12, 3, Won);
    append_practice_log(Easy, 10, 1, Won);
    append_practice_log(Hard, 123456, 12, Won);
    mark_level_cleared(1);
    mark_level_played(3);
    mark_level_cleared(8);
    press_keys({key_enter});
    run_record_screen();
    ASSERT_EQ(headless::frames().size(), 1u);
    const headless::Frame& f = headless::frames()[0];
    expect_clean_english(f);

    // The headings: runs of characters parted by two spaces or more.
    const TextRecord* header = nullptr;
    for (const TextRecord& t : f.texts)
        if (t.y == 182) header = &t;
    ASSERT_NE(header, nullptr);
    struct Span {
        std::string text;
        int x0, x1;
    };
    auto spans = [](const TextRecord& t) {
        std::vector<Span> out;
        const int w = t.size / 2;
        for (size_t i = 0; i < t.text.size();) {
            if (t.text[i] == ' ') {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < t.text.size() && !(t.text[end] == ' ' && (end + 1 >= t.text.size() || t.text[end + 1] == ' ')))
                ++end;
            out.push_back({t.text.substr(i, end - i), t.x + w * static_cast<int>(i), t.x + w * static_cast<int>(end)});
            i = end;
        }
        return out;
    };
    const std::vector<Span> headings = spans(*header);
    ASSERT_EQ(headings.size(), 6u);
    EXPECT_EQ(headings[0].text, "Dango");
    EXPECT_EQ(headings[1].text, "Fewest moves");
    EXPECT_EQ(headings[5].text, "Wins");

    // Each row: the size, then five figures, one under each heading.
    const std::vector<std::vector<std::string>> rows = {
        {"Few", "10", "11.00", "3", "2.00", "2"},
        {"Normal", "-", "-", "-", "-", "0"},
        {"Many", "123456", "123456.00", "12", "12.00", "1"},
    };
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        std::vector<Span> row;
        for (const TextRecord& t : f.texts) {
            if (t.y != 198 + 16 * r) continue;
            for (const Span& s : spans(t)) row.push_back(s);
        }
        std::sort(row.begin(), row.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
        ASSERT_EQ(row.size(), 6u);
        EXPECT_EQ(row[0].text, rows[static_cast<size_t>(r)][0]);
        EXPECT_EQ(row[0].x0, headings[0].x0);
        for (size_t c = 1; c < 6; ++c) {
            EXPECT_EQ(row[c].text, rows[static_cast<size_t>(r)][c]);
            EXPECT_GE(row[c].x0, headings[c].x0) << row[c].text << " under " << headings[c].text;
            EXPECT_LE(row[c].x1, headings[c].x1) << row[c].text << " under " << headings[c].text;
        }
    }

    // The marks of the levels: never played, played, cleared, each at its label.
    const TextRecord* labels = f.find("Lv.1\x81\x40\x81\x40Lv.2\x81\x40\x81\x40Lv.3\x81\x40\x81\x40Lv.4\x81\x40\x81\x40"
                                      "Lv.5\x81\x40\x81\x40Lv.6\x81\x40\x81\x40Lv.7\x81\x40\x81\x40Lv.8");
    ASSERT_NE(labels, nullptr);
    std::vector<int> label_x;
    for (const Cell& c : cells_of(*labels))
        if (c.u == 'L') label_x.push_back(labels->x + c.x0);
    ASSERT_EQ(label_x.size(), 8u);
    const char* const marks[8] = {"cleared", "-", "played", "-", "-", "-", "-", "cleared"};
    for (int level = 0; level < 8; ++level) {
        const TextRecord* mark = nullptr;
        for (const TextRecord& t : f.texts)
            if (t.y == 330 && t.x == label_x[static_cast<size_t>(level)]) mark = &t;
        ASSERT_NE(mark, nullptr) << "level " << level + 1;
        EXPECT_EQ(mark->text, marks[level]) << "level " << level + 1;
    }
}

// Through the file, from the start: the menus and the game in English.
TEST_F(Access, TheEnglishFileTurnsTheGameToEnglish) {
    fs::create_directory("Configuration_data");
    write_file("Configuration_data/english", "x");
    write_file("Configuration_data/screen", "x");
    title_cursor = 0;
    // Practice: its menu, then back; the record screen; Exit. The title keeps
    // its menu up for half a second after a confirm.
    headless::press({key_enter});
    headless::press({key_esc}, 0, 30, 600);
    press_keys({key_down, key_down, key_enter});
    headless::press({key_enter}, 0, 30, 600);
    press_keys({key_down, key_enter});
    EXPECT_EQ(app_main(), 0);
    bool practice_menu = false, record = false;
    for (const headless::Frame& f : headless::frames()) {
        practice_menu = practice_menu || (f.has("Number of dango") && f.has("Few") && f.has("Normal") && f.has("Many"));
        record = record || f.has("Dango   Fewest moves  Mean moves  Best chain  Mean chain  Wins");
        expect_clean_english(f);
    }
    EXPECT_TRUE(practice_menu);
    EXPECT_TRUE(record);
}

}  // namespace
