// The real SDL kit for a player who set it up their own way, on SDL's
// offscreen video driver: keys chosen in Configuration_data do the game
// keys' jobs beside the arrows, Enter and Esc, and keys that cannot take a
// job are left alone; F11 and Alt+Enter switch full screen without the game
// seeing a key; a window's size suits the desktop.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/kit_sdl_access.h"
#include "platform/sdl/kit_sdl_probe.h"
#include "platform/platform.h"
#include "tests/sdl_kit_fixture.h"

namespace fs = std::filesystem;

namespace {

void push_key(SDL_Scancode s, bool down, uint16_t mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = s;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

// The game keys held now, in the order up, down, left, right, Enter, Esc.
std::string game_keys_held() {
    std::string held;
    const char* names[6] = {"up", "down", "left", "right", "enter", "esc"};
    for (int j = 0; j < chosen_key_jobs; j++)
        if (is_key_down(chosen_key_game_codes[j]) == 1) held += std::string(held.empty() ? "" : " ") + names[j];
    return held;
}

// Presses a key, reads which game keys are held, lets it go.
std::string game_keys_while(SDL_Scancode s) {
    push_key(s, true);
    EXPECT_EQ(pump_messages(), 0);
    const std::string held = game_keys_held();
    push_key(s, false);
    EXPECT_EQ(pump_messages(), 0);
    EXPECT_EQ(game_keys_held(), "");
    return held;
}

// Each test starts the kit afresh in a folder of its own, where it reads
// its settings files.
class SdlAccess : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        char tmpl[] = "/tmp/tamafuri-sdl-access-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directory(dir_ / "Configuration_data");
        fs::current_path(dir_);
    }
    void TearDown() override {
        platform_shutdown();
        fs::current_path(old_);
        fs::remove_all(dir_);
        ASSERT_EQ(platform_init(), 0);  // as the fixture left it
    }
    // The key file of a job holding `chars` characters.
    void choose(const char* job, size_t chars) {
        std::ofstream(dir_ / "Configuration_data" / (std::string("key_") + job)) << std::string(chars, 'x');
    }
    void restart() {
        platform_shutdown();
        ASSERT_EQ(platform_init(), 0);
    }
    fs::path old_, dir_;
};

TEST_F(SdlAccess, ChosenKeysDoTheirJobsBesideTheGamesOwn) {
    // --keys=w,s,a,d,space,backspace
    choose("up", 17);
    choose("down", 31);
    choose("left", 30);
    choose("right", 32);
    choose("confirm", 57);
    choose("cancel", 14);
    restart();
    const std::vector<std::pair<SDL_Scancode, std::string>> table = {
        {SDL_SCANCODE_W, "up"},        {SDL_SCANCODE_S, "down"},         {SDL_SCANCODE_A, "left"},
        {SDL_SCANCODE_D, "right"},     {SDL_SCANCODE_SPACE, "enter"},    {SDL_SCANCODE_BACKSPACE, "esc"},
        {SDL_SCANCODE_UP, "up"},       {SDL_SCANCODE_DOWN, "down"},      {SDL_SCANCODE_LEFT, "left"},
        {SDL_SCANCODE_RIGHT, "right"}, {SDL_SCANCODE_RETURN, "enter"},   {SDL_SCANCODE_ESCAPE, "esc"},
        {SDL_SCANCODE_Q, ""},          {SDL_SCANCODE_KP_ENTER, ""},      {SDL_SCANCODE_TAB, ""},
    };
    for (const auto& [key, job] : table) EXPECT_EQ(game_keys_while(key), job) << SDL_GetScancodeName(key);
}

// Hand-written files the launcher would refuse: a key that is a game key
// already, F11, Alt, Caps Lock, a number no key has, one key for two jobs.
// The kit takes none of them, and the keys keep their own meaning.
TEST_F(SdlAccess, KeysThatCannotTakeAJobAreLeftAlone) {
    choose("up", 208);     // Down arrow as up
    choose("down", 87);    // F11
    choose("left", 56);    // Alt
    choose("right", 58);   // Caps Lock
    choose("confirm", 30);  // A for confirm and cancel
    choose("cancel", 30);
    restart();
    EXPECT_EQ(game_keys_while(SDL_SCANCODE_DOWN), "down");
    EXPECT_EQ(game_keys_while(SDL_SCANCODE_LALT), "");
    EXPECT_EQ(game_keys_while(SDL_SCANCODE_CAPSLOCK), "");
    EXPECT_EQ(game_keys_while(SDL_SCANCODE_A), "");
    EXPECT_EQ(game_keys_while(SDL_SCANCODE_RETURN), "enter");

    // 300 characters: no key; an empty file: none; a key file past its job's
    // own name is not read at all.
    choose("up", 300);
    choose("down", 0);
    choose("left", 2);  // 1
    choose("confirm", 0);
    choose("cancel", 0);
    std::ofstream(dir_ / "Configuration_data" / "key_sideways") << std::string(44, 'x');
    restart();
    EXPECT_EQ(game_keys_while(SDL_SCANCODE_1), "left");
    EXPECT_EQ(game_keys_while(SDL_SCANCODE_Z), "");
}

// Without key files the kit reads the keys as it always did.
TEST_F(SdlAccess, NoKeyFilesNoChosenKeys) {
    restart();
    EXPECT_EQ(game_keys_while(SDL_SCANCODE_SPACE), "");
    EXPECT_EQ(game_keys_while(SDL_SCANCODE_W), "");
    EXPECT_EQ(game_keys_while(SDL_SCANCODE_RETURN), "enter");
    EXPECT_EQ(game_keys_while(SDL_SCANCODE_KP_ENTER), "");
}

bool full_screen() { return (SDL_GetWindowFlags(sdl_kit_window()) & SDL_WINDOW_FULLSCREEN) != 0; }

// F11 and Alt+Enter switch between a window and full screen and back; the
// game sees no key of theirs (nothing held, no press to wake a wait), and
// Enter alone still confirms without switching anything.
TEST_F(SdlAccess, F11AndAltEnterSwitchFullScreenUnseenByTheGame) {
    std::ofstream(dir_ / "Configuration_data" / "screen") << "x";
    restart();
    ASSERT_FALSE(full_screen());
    const std::vector<std::pair<SDL_Scancode, uint16_t>> switches = {
        {SDL_SCANCODE_F11, KMOD_NONE}, {SDL_SCANCODE_RETURN, KMOD_LALT}, {SDL_SCANCODE_RETURN, KMOD_RALT}};
    for (const auto& [key, mod] : switches) {
        SCOPED_TRACE(SDL_GetScancodeName(key));
        for (bool want_full : {true, false}) {
            push_key(key, true, mod);
            ASSERT_EQ(pump_messages(), 0);
            EXPECT_EQ(full_screen(), want_full);
            EXPECT_EQ(game_keys_held(), "");
            EXPECT_EQ(is_key_down(87), 0);  // F11
            push_key(key, false, mod);
            ASSERT_EQ(pump_messages(), 0);
            EXPECT_EQ(full_screen(), want_full);
        }
    }
    // A held F11 repeating switches nothing more.
    SDL_Event repeat{};
    repeat.type = SDL_KEYDOWN;
    repeat.key.keysym.scancode = SDL_SCANCODE_F11;
    push_key(SDL_SCANCODE_F11, true);
    repeat.key.repeat = 1;
    SDL_PushEvent(&repeat);
    SDL_PushEvent(&repeat);
    ASSERT_EQ(pump_messages(), 0);
    EXPECT_TRUE(full_screen());
    push_key(SDL_SCANCODE_F11, false);
    ASSERT_EQ(pump_messages(), 0);

    // Enter alone: the game's confirm, in full screen as in a window.
    EXPECT_EQ(game_keys_while(SDL_SCANCODE_RETURN), "enter");
    EXPECT_TRUE(full_screen());

    // F11 while the game waits for a press does not count as one: the wait
    // ends at the key after it.
    const uint64_t start = SDL_GetTicks64();
    std::thread player([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        push_key(SDL_SCANCODE_F11, true);
        push_key(SDL_SCANCODE_F11, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        push_key(SDL_SCANCODE_D, true);
    });
    const int waited = wait_for_key();
    const uint64_t took = SDL_GetTicks64() - start;
    player.join();
    ASSERT_EQ(waited, 0);
    EXPECT_GE(took, 200u);
    EXPECT_EQ(is_key_down(32), 1);  // D
    EXPECT_FALSE(full_screen());
    push_key(SDL_SCANCODE_D, false);
    ASSERT_EQ(pump_messages(), 0);
}

TEST_F(SdlAccess, AWindowTakesTheLargestWholeFactorThatSuitsTheDesktop) {
    // desktop width, height | factor
    const int table[][3] = {
        {640, 480, 1},   {800, 600, 1},   {1024, 768, 1},  {1366, 768, 1},  {1920, 1080, 1}, {1920, 1200, 1},
        {2560, 1440, 2}, {2560, 1600, 2}, {3840, 2160, 3}, {5120, 2880, 4}, {7680, 4320, 6}, {1280, 2400, 2},
        {0, 0, 1},       {320, 240, 1},
    };
    for (const auto& row : table)
        EXPECT_EQ(kit_window_factor(row[0], row[1]), row[2]) << row[0] << " x " << row[1];
    // The offscreen display is 1024 x 768: the window opens at 1x.
    std::ofstream(dir_ / "Configuration_data" / "screen") << "x";
    restart();
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl_kit_window(), &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

}  // namespace
