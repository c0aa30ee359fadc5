// A tour of every screen of the game on the headless kit: the title menu,
// the practice menu and a practice game, the challenge menu, a level won and
// a level lost, and the record screen without data and with it. Each scene
// scripts its presses, runs the screen's own function and keeps every frame
// it presents, pixels included. Used with ModesTest (modes_fixture.h), which
// gives each test a fresh folder and kit.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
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

// The pixels of every frame of the tour, as the game drew them before any
// of the options and level packs existed (FNV-1a of each frame, in order).
inline const std::map<std::string, std::vector<uint64_t>> frames_before = {
    {"title", {0x87bf6500ea0799b9ull, 0xd2bc893454a4b4e9ull, 0x6e213e57cc71f151ull, 0x9f9b4ae356e15cf1ull, 0x6e213e57cc71f151ull}},
    {"practice", {0x527cb8d3b7f9bf43ull, 0xe97f0dea3a228763ull, 0xea5efc679f9d36f3ull, 0xe97f0dea3a228763ull, 0xf9f142ed1f028430ull, 0x8764745d8ce640fcull, 0xb2edc808e29e68fcull, 0xb55d5f63440690fcull, 0xada2ddf55692a4dcull, 0xa7109ffb32f38f38ull, 0x6ed53eedc23532e8ull, 0x9b24e6198744bff0ull, 0x5afa93432c5c9c38ull, 0x851dca8764f53d44ull, 0xa98a7b51d276643cull, 0x3f334069ae5db0ecull, 0xb0c21c02197a86dcull, 0xe36b71f09add31a9ull, 0x0af8cada4ae55971ull, 0x9e26c05e54b253ddull, 0x04bfa5b05f99b81aull, 0x548834aec0d086eaull, 0x9e62d6b88c3ed5daull}},
    {"challenge_won", {0xd7467e0e10a80496ull, 0x4d938c6c6e175b04ull, 0x7710b4230035cd84ull, 0x8813d71e9a8aed84ull, 0xf1e4ebb23aa00d84ull, 0x63fdb07260752d84ull, 0x8f6d7af38c0a4d84ull, 0x50fc6fedad71de3cull, 0x0952e4b367613b3cull, 0xfc3e6b971c31293cull, 0xc75e095ee6435b3cull, 0x092eed01e4739b3cull, 0x14a04bfca7f39b3cull, 0xe01579776b739b3cull, 0x430e75722ef39b3cull, 0x150b3fecf2739b3cull, 0x143e8b4d0d176e90ull, 0x038133387d776e90ull, 0xb6c9ec75315fee90ull, 0xe80aba92b9748e90ull, 0x773600d8202dd0a4ull, 0x053347f13c8cc308ull}},
    {"challenge_lost", {0xd7467e0e10a80496ull, 0x0504d4a39dc68ad6ull, 0x7a204d3916f62c22ull, 0xe9a8296ad566aea2ull, 0xda67cb4066d0d6a2ull, 0xa9fc49a89feafea2ull, 0xf508ae5c20b526a2ull, 0xf98a81d3892f4ea2ull, 0x6dfc4b47795976a2ull, 0xd37810b091339ea2ull, 0x42d9d6c770bdc6a2ull, 0xb4e22104b7f7eea2ull, 0xbb369aa62d9e1af8ull, 0xc45f132ce9112f2cull, 0xb3ba701e88f1a72cull, 0xab442d41fc98272cull, 0x0a0acbc8a3aae52cull, 0x542eaafcb7bee52cull, 0x420cdccccbd2e52cull, 0xe3996138dfe6e52cull, 0x48c83840f3fae52cull, 0x818d61e5080ee52cull, 0xfa1d7fe14ec7366cull, 0x2316d56d82558e98ull, 0xd119fb3e6bfd3ae4ull, 0x6710536dbc74946bull, 0x2c80950aa34bb5bbull, 0xe99d424c8780cbbbull, 0xf61374e474e307bbull, 0x0fbeeee690ccf1bbull, 0x39fdbc8d10e0f1bbull, 0x02e3c0cf90f4f1bbull, 0x0664fbae1108f1bbull, 0xe0756d28911cf1bbull, 0xc16ab7739c2b2a06ull, 0xcc9b25c83ba5ac66ull, 0x27b7f7e051c5ac66ull, 0x2e070703e77c6a26ull, 0x80cc5bd1dc28bfbaull, 0x93da54318eaad9d8ull, 0x6678ee85fe7eea18ull, 0x8d9f359635465818ull, 0x853cb48eb4ae4c18ull, 0x84803091406c1618ull, 0x36d29b6cea801618ull, 0x37b5eae494941618ull, 0x3d1e1ef83ea81618ull, 0xfcff37a7e8bc1618ull, 0x88f8e4ee81eaec18ull, 0x5f5acf692053aab8ull, 0xf8f3c4efac2346f4ull}},
    {"record_empty", {0x1c6054b0caf90579ull}},
    {"record_with_data", {0xd87970741974d2a9ull}},
};

}  // namespace screen_tour
