// Filling the screen at any factor: where the picture goes, which source
// pixel every destination pixel shows, and how the scale file is read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "screens/app_state.h"
#include "platform/platform.h"
#include "platform/scale.h"

namespace fs = std::filesystem;

namespace {

struct RectCase {
    int sw, sh;
    FillRect want;
};

TEST(FillRect, LargestShapeThatFitsCentred) {
    const RectCase cases[] = {
        {1366, 768, {171, 0, 1024, 768}},       // a laptop: 1.6x, bars left and right
        {640, 480, {0, 0, 640, 480}},           // 1x
        {1280, 960, {0, 0, 1280, 960}},         // 2x exactly
        {1920, 1080, {240, 0, 1440, 1080}},     // 2.25x
        {1280, 1024, {0, 32, 1280, 960}},       // 2x, bars above and below
        {1024, 768, {0, 0, 1024, 768}},         // 1.6x, no bars
        {800, 601, {0, 0, 800, 600}},           // one row left over: at the top
        {320, 240, {0, 0, 320, 240}},           // smaller than the picture
        {1, 1, {0, 0, 1, 1}},                   // never empty
        {32767, 32767, {0, 4096, 32767, 24575}},
        {32767, 100, {16317, 0, 133, 100}},  // (32767 - 133) / 2
    };
    for (const RectCase& c : cases) {
        FillRect r = fill_rect(c.sw, c.sh);
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh));
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.w, c.want.w);
        EXPECT_EQ(r.h, c.want.h);
    }
}

// A canvas where every pixel differs from its neighbours.
std::vector<uint32_t> random_canvas() {
    std::vector<uint32_t> px(screen_width * screen_height);
    std::mt19937 rng(7);
    for (uint32_t& p : px) p = rng() & 0x00ffffff;
    return px;
}

// Copies the canvas onto a surface of sw x sh with padded rows and checks
// every pixel against the rule: inside the picture the nearest source pixel
// (x * 640 / w, y * 480 / h rounded down) with alpha set, outside it
// untouched.
void check_copy(const std::vector<uint32_t>& src, int sw, int sh, FillMap& map) {
    SCOPED_TRACE(std::to_string(sw) + "x" + std::to_string(sh));
    const int pitch = sw * 4 + 12;
    const uint32_t untouched = 0xdeadbeef, alpha = 0xff000000;
    std::vector<uint32_t> surface(static_cast<size_t>(pitch / 4) * sh, untouched);
    FillRect r = fill_rect(sw, sh);
    fill_copy_xrgb(src.data(), reinterpret_cast<uint8_t*>(surface.data()), pitch, r, map, alpha);
    int wrong = 0;
    for (int y = 0; y < sh; y++) {
        for (int x = 0; x < pitch / 4; x++) {
            uint32_t want = untouched;
            if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) {
                int sx = static_cast<int>(static_cast<int64_t>(x - r.x) * 640 / r.w);
                int sy = static_cast<int>(static_cast<int64_t>(y - r.y) * 480 / r.h);
                want = src[sy * 640 + sx] | alpha;
            }
            if (surface[static_cast<size_t>(y) * (pitch / 4) + x] != want && ++wrong <= 3)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(FillCopy, EveryPixelIsTheNearestSourcePixel) {
    const std::vector<uint32_t> src = random_canvas();
    auto map = std::make_unique<FillMap>();
    // One map throughout: a change of size must remake it.
    const int sizes[][2] = {{1366, 768}, {640, 480}, {1920, 1080}, {1280, 1024},
                            {1024, 768}, {1366, 768}, {333, 777}, {320, 240}, {7, 5}, {1, 1}};
    for (const auto& s : sizes) check_copy(src, s[0], s[1], *map);
}

TEST(FillCopy, SourceColumnsAndRowsAtALaptopScreen) {
    // 1.6x: destination columns 0..7 show 0, 0, 1, 1, 2, 3, 3, 4 (so three
    // columns of five are doubled), the last one shows 639.
    const int want[] = {0, 0, 1, 1, 2, 3, 3, 4};
    for (int x = 0; x < 8; x++) EXPECT_EQ(fill_source_column(x, 1024), want[x]) << x;
    EXPECT_EQ(fill_source_column(1023, 1024), 639);
    EXPECT_EQ(fill_source_row(767, 768), 479);
    EXPECT_EQ(fill_source_row(8, 768), 5);
}

// ---- Sending only what changed ----------------------------------------------------------

// A canvas with the rectangles (x0, y0, x1, y1) painted over in new colours.
std::vector<uint32_t> painted(std::vector<uint32_t> px, std::initializer_list<PicturePart> boxes) {
    uint32_t colour = 0x123456;
    for (const PicturePart& b : boxes) {
        for (int y = b.y0; y < b.y1; y++)
            for (int x = b.x0; x < b.x1; x++) px[y * 640 + x] = (px[y * 640 + x] ^ colour) & 0x00ffffff;
        colour = colour * 2654435761u + 1;
        if ((colour & 0x00ffffff) == 0) colour = 1;
    }
    return px;
}

bool same_part(const PicturePart& a, const PicturePart& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

TEST(ChangedParts, OnePartForEachRunOfChangedRows) {
    const std::vector<uint32_t> before = random_canvas();
    const struct {
        const char* name;
        std::vector<uint32_t> now;
        std::vector<PicturePart> want;
    } cases[] = {
        {"nothing changed", before, {}},
        {"one pixel", painted(before, {{17, 33, 18, 34}}), {{17, 33, 18, 34}}},
        {"the corners", painted(before, {{0, 0, 1, 1}, {639, 479, 640, 480}}), {{0, 0, 1, 1}, {639, 479, 640, 480}}},
        {"a box", painted(before, {{100, 200, 164, 232}}), {{100, 200, 164, 232}}},
        {"two boxes side by side share their rows", painted(before, {{10, 40, 20, 50}, {600, 45, 610, 60}}),
         {{10, 40, 610, 60}}},
        {"two boxes one above the other", painted(before, {{10, 40, 20, 50}, {300, 51, 310, 60}}),
         {{10, 40, 20, 50}, {300, 51, 310, 60}}},
        {"touching rows make one part", painted(before, {{10, 40, 20, 50}, {300, 50, 310, 60}}),
         {{10, 40, 310, 60}}},
        {"the whole picture", painted(before, {{0, 0, 640, 480}}), {{0, 0, 640, 480}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PicturePart parts[max_changed_parts];
        const int n = changed_parts(c.now.data(), before.data(), 640, parts, max_changed_parts);
        ASSERT_EQ(n, static_cast<int>(c.want.size()));
        for (int i = 0; i < n; i++) EXPECT_TRUE(same_part(parts[i], c.want[i])) << "part " << i;
    }
}

TEST(ChangedParts, TooManyRunsWidenTheLastPartOverAllBelow) {
    const std::vector<uint32_t> before = random_canvas();
    // Twenty one-row changes, two rows apart, growing to the right.
    std::vector<uint32_t> now = before;
    for (int i = 0; i < 20; i++) now[(10 + 2 * i) * 640 + 5 * i] ^= 0x00010101;
    PicturePart parts[max_changed_parts];
    const int n = changed_parts(now.data(), before.data(), 640, parts, max_changed_parts);
    ASSERT_EQ(n, max_changed_parts);
    for (int i = 0; i < n - 1; i++) EXPECT_TRUE(same_part(parts[i], {5 * i, 10 + 2 * i, 5 * i + 1, 11 + 2 * i})) << i;
    EXPECT_TRUE(same_part(parts[n - 1], {5 * (n - 1), 10 + 2 * (n - 1), 5 * 19 + 1, 10 + 2 * 19 + 1}));
    // With room for one part only, it is the box around every change.
    EXPECT_EQ(changed_parts(now.data(), before.data(), 640, parts, 1), 1);
    EXPECT_TRUE(same_part(parts[0], {0, 10, 96, 49}));
}

TEST(ChangedParts, TheFormerPictureMayHaveLongerRows) {
    // As when comparing with the picture on a 1x window surface.
    const std::vector<uint32_t> now = painted(random_canvas(), {{300, 100, 301, 300}});
    const int pitch = 700;
    std::vector<uint32_t> before(static_cast<size_t>(pitch) * 480, 0xffffffff);
    const std::vector<uint32_t> old = random_canvas();
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) before[static_cast<size_t>(y) * pitch + x] = old[y * 640 + x];
    PicturePart parts[max_changed_parts];
    ASSERT_EQ(changed_parts(now.data(), before.data(), pitch, parts, max_changed_parts), 1);
    EXPECT_TRUE(same_part(parts[0], {300, 100, 301, 300}));
}

// Whole-number pictures (k times 640 wide, centred) and filled ones.
FillRect picture_on(int sw, int sh, bool fill) {
    if (fill) return fill_rect(sw, sh);
    int k = std::max(1, std::min(sw / 640, sh / 480));
    return FillRect{(sw - 640 * k) / 2, (sh - 480 * k) / 2, 640 * k, 480 * k};
}

TEST(FillPart, TheRectangleHoldsExactlyThePixelsShowingThePart) {
    const PicturePart parts[] = {{0, 0, 640, 480}, {0, 0, 1, 1}, {639, 479, 640, 480}, {100, 37, 164, 101},
                                 {5, 6, 5, 9}};
    const int sizes[][3] = {{640, 480, 0}, {1920, 1080, 0}, {3840, 2160, 0}, {1366, 768, 1},
                            {1920, 1080, 1}, {333, 250, 1}, {3840, 2160, 1}};
    for (const auto& s : sizes) {
        const FillRect r = picture_on(s[0], s[1], s[2] != 0);
        for (const PicturePart& p : parts) {
            SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << (s[2] ? " fill" : "") << ", part " << p.x0
                                            << "," << p.y0 << "-" << p.x1 << "," << p.y1);
            const FillRect got = fill_part_rect(r, p);
            // Columns and rows apart: a pixel shows the part when both do.
            int first = -1, count = 0;
            for (int x = 0; x < r.w; x++) {
                const int sx = fill_source_column(x, r.w);
                if (sx >= p.x0 && sx < p.x1) {
                    if (first < 0) first = x;
                    count++;
                }
            }
            if (count > 0) {
                EXPECT_EQ(got.x, r.x + first);
                EXPECT_EQ(got.w, count);
            } else {
                EXPECT_EQ(got.w, 0);
            }
            first = -1, count = 0;
            for (int y = 0; y < r.h; y++) {
                const int sy = fill_source_row(y, r.h);
                if (sy >= p.y0 && sy < p.y1) {
                    if (first < 0) first = y;
                    count++;
                }
            }
            if (count > 0) {
                EXPECT_EQ(got.y, r.y + first);
                EXPECT_EQ(got.h, count);
            } else {
                EXPECT_EQ(got.h, 0);
            }
        }
    }
}

// The frame before on a surface, then only the changed parts of the next
// one copied: the surface is what a whole copy of the next frame makes, and
// nothing outside the parts' rectangles was written.
TEST(FillPart, CopyingTheChangedPartsGivesTheWholeNextFrame) {
    const std::vector<uint32_t> before = random_canvas();
    const std::vector<uint32_t> after =
        painted(before, {{0, 0, 3, 2}, {100, 37, 164, 101}, {150, 90, 400, 95}, {639, 200, 640, 479}, {320, 300, 330, 301}});
    auto map = std::make_unique<FillMap>();
    const int sizes[][3] = {{640, 480, 0}, {1366, 768, 0}, {1920, 1080, 0}, {2600, 1500, 0}, {2600, 1950, 0}, {1366, 768, 1},
                            {1920, 1080, 1}, {3840, 2160, 1}, {333, 250, 1}};
    PicturePart parts[max_changed_parts];
    const int n = changed_parts(after.data(), before.data(), 640, parts, max_changed_parts);
    ASSERT_GT(n, 1);
    for (const uint32_t alpha : {0u, 0xff000000u}) {
        for (const auto& s : sizes) {
            SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << (s[2] ? " fill" : "") << " alpha " << alpha);
            const int sw = s[0], sh = s[1], pitch = sw * 4 + 8, stride = pitch / 4;
            const FillRect r = picture_on(sw, sh, s[2] != 0);
            std::vector<uint32_t> want(static_cast<size_t>(stride) * sh, 0);
            fill_copy_xrgb(after.data(), reinterpret_cast<uint8_t*>(want.data()), pitch, r, *map, alpha);
            std::vector<uint32_t> got(want.size(), 0);
            fill_copy_xrgb(before.data(), reinterpret_cast<uint8_t*>(got.data()), pitch, r, *map, alpha);
            // Marks what the parts may write: nothing else may change.
            std::vector<uint8_t> inside(want.size(), 0);
            for (int i = 0; i < n; i++) {
                const FillRect pr = fill_part_rect(r, parts[i]);
                for (int y = pr.y; y < pr.y + pr.h; y++)
                    for (int x = pr.x; x < pr.x + pr.w; x++) inside[static_cast<size_t>(y) * stride + x] = 1;
            }
            const std::vector<uint32_t> untouched = got;
            for (int i = 0; i < n; i++)
                fill_copy_part_xrgb(after.data(), reinterpret_cast<uint8_t*>(got.data()), pitch, r, *map, alpha, parts[i]);
            int wrong = 0;
            for (size_t i = 0; i < got.size(); i++) {
                if (got[i] != want[i] || (!inside[i] && got[i] != untouched[i])) {
                    if (++wrong <= 3) ADD_FAILURE() << "pixel (" << i % stride << ", " << i / stride << ")";
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// The scale file is counted as the game counts its settings: the same
// answer as file_size_code(path) >= 2 for any content.
class ScaleFile : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tamafuri-scale-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(ScaleFile, AtLeastOneCharacterAsTheGameCountsThem) {
    struct Case {
        const char* name;
        std::string bytes;
        bool fill;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"one character", "f", true},
        {"a line feed", "\n", true},
        {"carriage returns only", "\r\r\r", false},
        {"CR LF", "\r\n", true},
        {"byte 26 alone", "\x1a", false},
        {"byte 26 first", std::string("\x1a") + "fill", false},
        {"CR then byte 26", "\r\x1a" "f", false},
        {"a zero byte", std::string(1, '\0'), true},
        {"200 CRs, then a character", std::string(200, '\r') + "x", true},
        {"200 CRs, then byte 26", std::string(200, '\r') + "\x1a" "x", false},
    };
    for (const Case& c : cases) {
        const fs::path p = dir_ / "scale";
        std::ofstream(p, std::ios::binary) << c.bytes;
        EXPECT_EQ(fill_setting_read(p.c_str()), c.fill) << c.name;
        EXPECT_EQ(fill_setting_read(p.c_str()), file_size_code(p.c_str()) >= 2) << c.name;
    }
}

TEST_F(ScaleFile, OnlyARegularFileCounts) {
    EXPECT_FALSE(fill_setting_read((dir_ / "missing").c_str()));
    fs::create_directory(dir_ / "a folder");
    EXPECT_FALSE(fill_setting_read((dir_ / "a folder").c_str()));
    // A FIFO with no writer must not block the start.
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(fill_setting_read((dir_ / "fifo").c_str()));
    // A link to a file counts as the file.
    std::ofstream(dir_ / "target", std::ios::binary) << "x";
    fs::create_symlink(dir_ / "target", dir_ / "link");
    EXPECT_TRUE(fill_setting_read((dir_ / "link").c_str()));
}

}  // namespace
