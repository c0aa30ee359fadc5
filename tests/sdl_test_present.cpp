// Presenting frames through the real SDL kit, on SDL's offscreen video
// driver, whose window surface the test can read: in a 640 x 480 window and
// in windows as large as full-screen displays, the picture sits scaled by
// the largest whole factor in the middle with black bars around it; a new
// size or an uncovered window gets everything again, bars included, however
// the surface was scribbled over; a frame after that sends only the part of
// the picture that changed, and a frame that changed nothing sends nothing.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/canvas.h"
#include "platform/sdl/kit_sdl_probe.h"
#include "platform/platform.h"
#include "tests/sdl_kit_fixture.h"

namespace {

// A frame where every pixel differs from its neighbours.
void paint_noise(unsigned seed) {
    std::mt19937 rng(seed);
    for (uint32_t& p : canvas().px) p = rng() & 0x00ffffff;
}

std::vector<uint32_t> canvas_now() { return {canvas().px, canvas().px + screen_width * screen_height}; }

SDL_Surface* window_surface() {
    SDL_Surface* s = SDL_GetWindowSurface(sdl_kit_window());
    EXPECT_NE(s, nullptr) << SDL_GetError();
    return s;
}

// Every pixel of the surface in a colour the kit never paints.
void scribble(SDL_Surface* s) {
    for (int y = 0; y < s->h; y++) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; x++) row[x] = 0x00ff00ffu ^ static_cast<uint32_t>(x * 7 + y);
    }
}

struct Picture {
    int x, y, k;  // top-left corner on the window, whole-number factor
};

// The window shows `frame` scaled k times from (x, y), and black elsewhere.
void expect_window_shows(const std::vector<uint32_t>& frame, Picture p) {
    SDL_Surface* s = window_surface();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->format->BytesPerPixel, 4);
    const uint32_t black = SDL_MapRGB(s->format, 0, 0, 0);
    const uint32_t alpha = s->format->Amask;
    int wrong = 0;
    for (int y = 0; y < s->h; y++) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; x++) {
            const int px = x - p.x, py = y - p.y;
            const bool inside = px >= 0 && py >= 0 && px < screen_width * p.k && py < screen_height * p.k;
            const uint32_t want = inside ? frame[(py / p.k) * screen_width + px / p.k] | alpha : black;
            if (row[x] != want && ++wrong <= 3) {
                ADD_FAILURE() << "(" << x << ", " << y << ") is " << std::hex << row[x] << ", not " << want
                              << (inside ? " (picture)" : " (bar)");
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Makes the window w x h; its new surface is scribbled over before the kit
// takes the news (and so presents again).
void resize(int w, int h) {
    SDL_SetWindowSize(sdl_kit_window(), w, h);
    SDL_Surface* s = window_surface();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->w, w);
    ASSERT_EQ(s->h, h);
    scribble(s);
    ASSERT_EQ(pump_messages(), 0);
}

const struct Size {
    int w, h;
    Picture picture;
} sizes[] = {
    {1366, 768, {363, 144, 1}},   // a laptop, full screen: 1x in the middle
    {1920, 1080, {320, 60, 2}},   // full HD: 2x
    {3840, 2160, {640, 120, 4}},  // 4K: 4x
    {640, 480, {0, 0, 1}},        // the window itself
};

TEST(SdlPresent, NewSizeGetsBarsAndPictureThenOnlyWhatChangedIsSent) {
    for (const Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
        paint_noise(static_cast<unsigned>(size.w));
        flip_screen();
        std::vector<uint32_t> frame = canvas_now();

        // A new size: everything is sent, over whatever the surface held.
        const SdlKitCounts before = sdl_kit_counts();
        resize(size.w, size.h);
        SdlKitCounts now = sdl_kit_counts();
        EXPECT_GE(now.full_updates, before.full_updates + 1);
        EXPECT_EQ(now.last_pixels_sent, static_cast<uint64_t>(size.w) * size.h);
        expect_window_shows(frame, size.picture);

        // Two boxes in rows apart: two rectangles of the picture are sent.
        const int k = size.picture.k;
        draw_box(100, 100, 164, 132, make_color(255, 0, 0), 1);
        draw_box(300, 400, 310, 401, make_color(0, 255, 0), 1);
        flip_screen();
        frame = canvas_now();
        now = sdl_kit_counts();
        EXPECT_EQ(now.last_pixels_sent, static_cast<uint64_t>(64 * 32 + 10 * 1) * k * k);
        expect_window_shows(frame, size.picture);

        // The whole picture changes: the picture is sent, not the bars.
        paint_noise(static_cast<unsigned>(size.h));
        flip_screen();
        frame = canvas_now();
        now = sdl_kit_counts();
        EXPECT_EQ(now.last_pixels_sent, static_cast<uint64_t>(screen_width * screen_height) * k * k);
        expect_window_shows(frame, size.picture);

        // Nothing changed: nothing is sent, and the window still shows it.
        const uint64_t updates = now.updates;
        flip_screen();
        now = sdl_kit_counts();
        EXPECT_EQ(now.last_pixels_sent, 0u);
        EXPECT_EQ(now.updates, updates);
        expect_window_shows(frame, size.picture);
    }
}

TEST(SdlPresent, UncoveredWindowGetsEverythingAgain) {
    resize(1920, 1080);
    clear_screen();
    draw_box(10, 10, 630, 470, make_color(100, 100, 255), 0);
    draw_line(25, 25, 450, 450, make_color(100, 100, 50), 1);
    flip_screen();
    const std::vector<uint32_t> frame = canvas_now();
    expect_window_shows(frame, {320, 60, 2});

    // Something covered the window and scribbled over what it holds; the
    // window system says it is uncovered.
    scribble(window_surface());
    const uint64_t full = sdl_kit_counts().full_updates;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    e.window.windowID = SDL_GetWindowID(sdl_kit_window());
    SDL_PushEvent(&e);
    ASSERT_EQ(pump_messages(), 0);
    EXPECT_EQ(sdl_kit_counts().full_updates, full + 1);
    EXPECT_EQ(sdl_kit_counts().last_pixels_sent, 1920u * 1080u);
    expect_window_shows(frame, {320, 60, 2});

    // And the next frame goes back to sending what changed.
    draw_box(200, 200, 201, 201, make_color(255, 255, 255), 1);
    flip_screen();
    EXPECT_EQ(sdl_kit_counts().last_pixels_sent, 4u);
    expect_window_shows(canvas_now(), {320, 60, 2});
}

}  // namespace
