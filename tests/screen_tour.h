// A tour of every screen of the game on the headless kit: the title menu,
// the practice menu and a practice game, the challenge menu, a level won and
// a level lost, and the record screen without data and with it. Each scene
// scripts its presses, runs the screen's own function and keeps every frame
// it presents, pixels included. Used with ModesTest (modes_fixture.h), which
// gives each test a fresh folder and kit.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "screens/app_state.h"
#include "modes/modes.h"
#include "modes_fixture.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "save/save_data.h"

namespace screen_tour {

struct Scene {
    const char* name;
    void (*run)();
};

inline void title() {
    title_cursor = 0;
    modes_test::press_keys({key_down, key_down, key_down, key_up});
    headless::close_window();
    run_title_menu();
}

// Normal: a piece taken, moved, turned and dropped (the field settles with
// no pause), then the game left from the tray.
inline void practice() {
    std::srand(20261216);
    modes_test::press_keys({key_down, key_down, key_up, key_enter});
    headless::press({key_enter}, 0, 30, modes_test::game_start_ms);
    modes_test::press_keys({key_right, key_right, key_up, key_enter, key_esc});
    run_practice_mode();
}

// Level 1 won: its one piece unturned over columns 4 and 5.
inline void challenge_won() {
    modes_test::press_keys({key_enter});
    headless::press({key_enter}, 0, 30, modes_test::game_start_ms);
    modes_test::press_keys({key_right, key_right, key_right, key_right, key_enter, key_enter});
    run_challenge_series();
}

// Level 2 lost: its piece dropped three times at the right edge leaves dango
// and no stock.
inline void challenge_lost() {
    modes_test::press_keys({key_down, key_enter});
    headless::press({key_enter}, 0, 30, modes_test::game_start_ms);
    for (int i = 0; i < 8; ++i) modes_test::press_keys({key_right});
    modes_test::press_keys({key_enter, key_enter, key_enter, key_enter, key_enter, key_enter});
    run_challenge_series();
}

inline void record_empty() {
    modes_test::press_keys({key_enter});
    run_record_screen();
}

inline void record_with_data() {
    append_practice_log(Easy, 12, 3, Won);
    append_practice_log(Easy, 10, 1, Won);
    append_practice_log(Hard, 130, 5, Won);
    mark_level_cleared(1);
    mark_level_played(3);
    mark_level_cleared(8);
    modes_test::press_keys({key_esc});
    run_record_screen();
}

inline const std::vector<Scene>& scenes() {
    static const std::vector<Scene> all = {
        {"title", title},
        {"practice", practice},
        {"challenge_won", challenge_won},
        {"challenge_lost", challenge_lost},
        {"record_empty", record_empty},
        {"record_with_data", record_with_data},
    };
    return all;
}

// Runs one scene on a fresh kit (the caller's folder and AppState kept) and
// returns its frames.
inline std::vector<headless::Frame> run_scene(const Scene& scene) {
    headless::reset();
    headless::keep_frame_pixels(true);
    scene.run();
    return headless::frames();
}

// FNV-1a over a frame's pixels.
inline uint64_t pixel_hash(const headless::Frame& f) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : f.pixels) {
        for (int i = 0; i < 4; ++i) {
            h ^= (p >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    }
    return h;
}

}  // namespace screen_tour
