// The input layer every kit shares (platform/input.h), driven through the
// headless kit: keys chosen in Configuration_data doing the game keys' jobs
// in the game's own menus, the keys that cannot take a job, the stick's dead
// zone, presses that come together, and the settings every kit reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/autoplay.h"
#include "platform/headless/headless.h"
#include "platform/input.h"
#include "platform/key_names.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "screens/app_state.h"
#include "screens/menu.h"

namespace fs = std::filesystem;

namespace {

class Input : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        char tmpl[] = "/tmp/tamafuri-input-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::current_path(dir_);
        fs::create_directory("Configuration_data");
        headless::reset();
        app_state = AppState{};
        app_state.select_button = app_state.cancel_button = 64;
        app_state.cursor_sound = 11;
        app_state.delete_sound = 12;
        app_state.cancel_sound = 13;
    }
    void TearDown() override {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    static void write(const std::string& name, const std::string& bytes) {
        std::ofstream(fs::path("Configuration_data") / name, std::ios::binary) << bytes;
    }
    // The key file of a job holding `chars` characters.
    static void choose(const char* job, size_t chars) { write(std::string("key_") + job, std::string(chars, 'x')); }

    // The game keys held while only `key` is held, in the order up, down,
    // left, right, Enter, Esc.
    static std::string game_keys_while(int key) {
        headless::press({key}, 0, 30, 20);
        wait_for_key();
        std::string held;
        const char* names[chosen_key_jobs] = {"up", "down", "left", "right", "enter", "esc"};
        for (int j = 0; j < chosen_key_jobs; j++)
            if (is_key_down(chosen_key_game_codes[j]) == 1) held += std::string(held.empty() ? "" : " ") + names[j];
        return held;
    }
    fs::path old_, dir_;
};

int code_of(const char* name) {
    const KeyName* k = key_name_of_name(name);
    return k ? k->code : -1;
}

// --keys=w,s,a,d,space,backspace: a menu is driven by the chosen keys alone
// exactly as by the arrows, Enter and Esc, sound for sound.
TEST_F(Input, ChosenKeysDriveTheMenusAsTheGamesOwnKeysDo) {
    const char* jobs[] = {"up", "down", "left", "right", "confirm", "cancel"};
    const char* keys[] = {"w", "s", "a", "d", "space", "backspace"};
    for (int j = 0; j < chosen_key_jobs; j++) choose(jobs[j], static_cast<size_t>(code_of(keys[j])));
    ASSERT_EQ(platform_init(), 0);

    struct Case {
        std::vector<int> presses;
        bool cancel;
        int32_t result;
    };
    const int w = code_of("w"), s = code_of("s"), space = code_of("space"), back = code_of("backspace");
    const Case cases[] = {
        {{s, s, w, space}, true, 1},
        {{key_down, key_down, key_up, key_enter}, true, 1},
        {{s, back}, true, -1},
        {{key_down, key_esc}, true, -1},
        {{s, s, s, s, space}, false, 2},  // the cursor stops on the last item
    };
    std::vector<std::vector<std::pair<int, int>>> sounds;
    for (const Case& c : cases) {
        headless::reset();
        ASSERT_EQ(platform_init(), 0);
        for (int key : c.presses) headless::press({key});
        int32_t cursor = 0;
        EXPECT_EQ(run_cursor_menu(3, &cursor, c.cancel, false, [](int32_t) {}), c.result);
        EXPECT_EQ(headless::pending_inputs(), 1u) << "only the last release is left";
        std::vector<std::pair<int, int>> heard;
        for (const auto& call : headless::sound_calls()) heard.push_back({call.time_ms, call.handle});
        sounds.push_back(heard);
    }
    EXPECT_EQ(sounds[0], sounds[1]) << "the chosen keys sound as the arrows and Enter do";
    EXPECT_EQ(sounds[2], sounds[3]) << "Backspace cancels as Esc does";
}

// Hand-written files the launcher would refuse are left alone, as in the
// desktop kit: a key that is a game key already, F11, Alt, Caps Lock, a
// number no key has, more characters than any key's number, one key for two
// jobs. Other keys keep their own meaning.
TEST_F(Input, KeysThatCannotTakeAJobAreLeftAlone) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, size_t>> files;
        int key;
        std::string held;
    };
    const Case cases[] = {
        {"no key files", {}, code_of("space"), ""},
        {"a chosen key", {{"confirm", 57}}, code_of("space"), "enter"},
        {"the game's own key keeps its job", {{"confirm", 57}}, key_enter, "enter"},
        {"Down arrow for up", {{"up", key_down}}, key_down, "down"},
        {"F11", {{"down", 87}}, 87, ""},
        {"Alt", {{"left", 56}}, 56, ""},
        {"Caps Lock", {{"right", 58}}, 58, ""},
        {"one key for two jobs", {{"confirm", 30}, {"cancel", 30}}, 30, ""},
        {"a number no key has", {{"up", 84}}, 84, ""},
        {"more than any key's number", {{"up", 300}}, 44, ""},
        {"an empty file", {{"up", 0}}, 1, "esc"},
        {"the keypad's Enter chosen for cancel", {{"cancel", 156}}, 156, "esc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* job : {"up", "down", "left", "right", "confirm", "cancel"})
            fs::remove(fs::path("Configuration_data") / (std::string("key_") + job));
        for (const auto& [job, chars] : c.files) choose(job, chars);
        headless::reset();
        ASSERT_EQ(platform_init(), 0);
        EXPECT_EQ(game_keys_while(c.key), c.held);
    }
}

// The stick counts beyond 35 % of its travel, each axis on its own, and only
// the first pad counts for the game; buttons 1 to 24 are bits 4 to 27.
TEST_F(Input, TheStickCountsPastTheDeadZoneAndButtonsAreBitsFourOn) {
    ASSERT_EQ(platform_init(), 0);
    // The headless kit's own pad is the first.
    struct Case {
        int x, y;
        uint32_t bits;
    };
    const Case cases[] = {
        {0, 0, 0},         {349, 0, 0},          {350, 0, pad_right},           {-349, 0, 0},
        {-350, 0, pad_left}, {0, 349, 0},       {0, 350, pad_down},            {0, -350, pad_up},
        {1000, 1000, pad_down | pad_right},     {-1000, -1000, pad_up | pad_left}, {-5000, 0, pad_left},
    };
    for (const Case& c : cases) {
        input_take(InputEvent{InputPadAxes, 0, c.x, c.y});
        EXPECT_EQ(read_pad_state(1), c.bits) << c.x << ", " << c.y;
        EXPECT_EQ(input_anything_held(), c.bits != 0) << c.x << ", " << c.y;
    }
    input_take(InputEvent{InputPadAxes, 0, 0, 0});
    // One axis at a time, as SDL reports them.
    EXPECT_TRUE(input_take(InputEvent{InputPadAxis, 0, 1, 400})) << "pushed out: a new press";
    EXPECT_FALSE(input_take(InputEvent{InputPadAxis, 0, 1, 900})) << "further out: no new press";
    EXPECT_FALSE(input_take(InputEvent{InputPadAxis, 0, 0, 100}));
    EXPECT_EQ(read_pad_state(1), pad_down);
    input_take(InputEvent{InputPadAxis, 0, 1, 0});

    for (int b = 0; b < 26; b++) {
        input_take(InputEvent{InputPadButton, 0, b, 1});
        EXPECT_EQ(read_pad_state(1), b < 24 ? 1u << (b + 4) : 0u) << "button index " << b;
        input_take(InputEvent{InputPadButton, 0, b, 0});
    }
    // A second pad counts as something held, but not for the game's state.
    input_take(InputEvent{InputPadAdded, 7, 0, 0});
    input_take(InputEvent{InputPadButton, 7, 0, 1});
    EXPECT_EQ(read_pad_state(1), 0u);
    EXPECT_EQ(read_pad_state(2), 1u << 4);
    EXPECT_TRUE(input_anything_held());
    input_take(InputEvent{InputPadRemoved, 7, 0, 0});
    EXPECT_FALSE(input_anything_held()) << "a pad unplugged holds nothing";
    EXPECT_EQ(read_pad_state(2), 0u);
}

// What ends the presses that count as pressed together: the first event
// that lets something go (or may).
TEST_F(Input, PressesTogetherEndAtTheFirstRelease) {
    struct Case {
        InputEvent e;
        bool release;
    };
    const Case cases[] = {
        {{InputKeyDown, 30, 0, 0}, false},  {{InputKeyUp, 30, 0, 0}, true},
        {{InputMouseDown, 0, 0, 0}, false}, {{InputMouseUp, 0, 0, 0}, true},
        {{InputPadButton, 0, 3, 1}, false}, {{InputPadButton, 0, 3, 0}, true},
        {{InputPadAxes, 0, 0, 0}, true},    {{InputPadAxis, 0, 1, 0}, true},
        {{InputPadHat, 0, 0, 0}, true},     {{InputFocusLost, 0, 0, 0}, true},
        {{InputMouseInside, 1, 0, 0}, false}, {{InputOther, 0, 0, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(input_is_release(c.e), c.release) << "kind " << c.e.kind;
}

// A press of the player's own during a show ends it at once, is taken for
// nothing else, and closes the window.
TEST_F(Input, ThePlayersPressDuringAShowIsTakenForNothing) {
    ASSERT_EQ(platform_init(), 0);
    const int keys[] = {key_down, key_down, key_down};
    autoplay_start(keys, 3, 100);
    headless::press({key_enter}, 0, 30, 150);
    int32_t cursor = 0;
    EXPECT_EQ(run_cursor_menu(4, &cursor, true, false, [](int32_t) {}), -1);
    EXPECT_TRUE(autoplay_interrupted());
    EXPECT_EQ(autoplay_played(), 1);
    EXPECT_EQ(cursor, 1) << "the first generated Down moved it; the player's Enter confirmed nothing";
    EXPECT_EQ(is_key_down(key_enter), 0);
    EXPECT_TRUE(headless::window_closed());
}

// Every setting a kit honours comes from one reader: the characters counted
// as the game counts them, up to where they stop mattering.
TEST_F(Input, KitSettingsAreReadAsTheGameReadsItsOwn) {
    KitSettings s = read_kit_settings();
    EXPECT_FALSE(s.fill);
    EXPECT_EQ(s.music_volume, 100) << "no file: as loud as ever";
    EXPECT_EQ(s.effects_volume, 100);
    for (int j = 0; j < chosen_key_jobs; j++) EXPECT_EQ(s.chosen_keys[j], 0);

    write("scale", "\r\n");
    write("music_volume", std::string(50, 'x') + "\r\r\r" + std::string(10, 'x'));
    write("effects_volume", "");
    write("key_up", std::string(17, 'x') + "\x1a" + std::string(100, 'x'));
    write("key_down", std::string(256, 'x'));
    fs::create_directory("Configuration_data/key_left");  // a folder is no file
    write("key_confirm", std::string(255, 'x'));
    s = read_kit_settings();
    EXPECT_TRUE(s.fill) << "a line feed is a character";
    EXPECT_EQ(s.music_volume, 60) << "carriage returns are no characters";
    EXPECT_EQ(s.effects_volume, 0) << "an empty file: silent";
    EXPECT_EQ(s.chosen_keys[0], 17) << "byte 26 ends the file";
    EXPECT_EQ(s.chosen_keys[1], 0) << "no key has a number above 255";
    EXPECT_EQ(s.chosen_keys[2], 0);
    EXPECT_EQ(s.chosen_keys[4], 255);

    write("music_volume", std::string(5000, 'x'));
    write("scale", std::string(5000, '\r') + "x");
    s = read_kit_settings();
    EXPECT_EQ(s.music_volume, 100) << "at most 100 %";
    EXPECT_FALSE(s.fill) << "nothing is read past 4 KiB of carriage returns";
}

// The key table: every number at most once, every name at most once, every
// browser key at most once, and the game's six keys where the game expects
// them.
TEST_F(Input, TheKeyTableNamesEachKeyOnce) {
    std::vector<int> codes;
    std::vector<std::string> names, webs;
    for (int i = 0; i < key_name_count; i++) {
        const KeyName& k = key_names[i];
        if (k.code != 0) codes.push_back(k.code);
        if (k.name) names.emplace_back(k.name);
        webs.emplace_back(k.web);
        EXPECT_FALSE(k.toggle && k.name) << k.web << ": a lock cannot be chosen";
    }
    for (auto* list : {&names, &webs}) {
        std::sort(list->begin(), list->end());
        EXPECT_EQ(std::adjacent_find(list->begin(), list->end()), list->end());
    }
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end());
    const std::pair<int, const char*> own[] = {{key_esc, "Escape"},    {key_enter, "Enter"},     {key_up, "ArrowUp"},
                                               {key_left, "ArrowLeft"}, {key_right, "ArrowRight"}, {key_down, "ArrowDown"},
                                               {key_pad_enter, "NumpadEnter"}};
    for (const auto& [code, web] : own) {
        ASSERT_NE(key_name_of_code(code), nullptr) << web;
        EXPECT_STREQ(key_name_of_code(code)->web, web);
    }
    EXPECT_EQ(key_name_of_name("f11"), nullptr) << "F11 switches full screen";
    EXPECT_EQ(code_of("space"), 57);
}

}  // namespace
