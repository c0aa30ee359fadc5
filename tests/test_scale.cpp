// Filling the screen at any factor: where the picture goes, which source
// pixel every destination pixel shows, and how the scale file is read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/app_state.h"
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
