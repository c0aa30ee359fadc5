// Watching the solver play: the presses generated from the walkthrough go
// through the kit's input path (a show, autoplay.h) and win every level on
// the real puzzle screen; the player's own press or a close stops the show
// for good; nothing is saved; a level without a win opens no window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "screens/app_state.h"
#include "rules/challenge_levels.h"
#include "platform/autoplay.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rules/puzzle.h"
#include "screens/puzzle_screen.h"
#include "tests/solver_fixture.h"
#include "screens/watch.h"
#include "search/solver.h"

namespace fs = std::filesystem;
using headless::sjis;

namespace {

using solver_fixture::counter;
using solver_fixture::shown_chains;
using solver_fixture::run_tool;
using solver_fixture::solution_of;
using solver_fixture::ToolRun;

std::vector<int> generated_keys() {
    std::vector<int> keys;
    for (const headless::GeneratedPress& p : headless::generated_presses()) keys.push_back(p.key);
    return keys;
}

void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Every file under the folder, by relative path, with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::string bytes = "<folder>";
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        files[fs::relative(e.path(), dir).string()] = bytes;
    }
    return files;
}

// A game folder in a fresh temporary directory, made the working directory:
// settings, six sound files the kit recognises, and saves of a player who
// has played before.
class GameFolder {
public:
    explicit GameFolder(const std::string& speed_chars = "xx") {
        char tmpl[] = "/tmp/tamafuri-watch-XXXXXX";
        dir_ = mkdtemp(tmpl) != nullptr ? fs::path(tmpl) : fs::path();
        old_ = fs::current_path();
        fs::current_path(dir_);
        for (const char* d : {"Configuration_data", "Save_data", "Sound_Effect", "Music"}) fs::create_directory(d);
        write_file("Configuration_data/screen", "x");
        if (!speed_chars.empty()) write_file("Configuration_data/speed", speed_chars);
        for (const char* s : {"Sound_Effect/cursor", "Sound_Effect/delete", "Sound_Effect/cancel", "Music/MENU_MUSIC",
                              "Music/TRIAL_MUSIC", "Music/Challenge_Series_MUSIC"}) {
            write_file(s, std::string("RIFF\x24\0\0\0WAVE", 12));
        }
        write_file("Save_data/Level2_Save", "");
        write_file("Save_data/Level1_Save", std::string("\x01\x7f token \xff", 10));
        write_file("Save_data/log_easy_hands", "\x10\x20\x30");
        before_ = snapshot(dir_);
    }
    ~GameFolder() {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    bool unchanged() const { return snapshot(dir_) == before_; }

private:
    fs::path dir_, old_;
    std::map<std::string, std::string> before_;
};

// The player's Enter long after any show has ended, for the end message.
constexpr int player_confirms_after_ms = 10'000'000;

// ---- Every level, played by the show ---------------------------------------------------

class EveryLevel : public ::testing::TestWithParam<int> {};

TEST_P(EveryLevel, TheGeneratedPressesWinThePuzzleScreen) {
    const int number = GetParam();
    const solver::Solution& sol = solution_of(number);
    ASSERT_EQ(sol.verdict, solver::Verdict::Winnable);
    const std::vector<int> presses = solver::drop_presses(sol.drops);

    headless::reset();
    app_state = AppState{};
    app_state.step_delay_ms = 0;
    app_state.select_button = app_state.cancel_button = 64;
    ASSERT_EQ(platform_init(), 0);
    autoplay_start(presses.data(), static_cast<int>(presses.size()), 333);
    headless::press({key_enter}, 0, 30, player_confirms_after_ms);
    const ChallengeLevel& level = challenge_levels[number - 1];
    Field field = level.initial_field;
    PieceSet pieces = level.tray;
    const PlayResult result = run_puzzle(field, pieces);

    EXPECT_EQ(result.outcome, Won);
    EXPECT_EQ(result.moves, static_cast<int>(sol.drops.size()));
    EXPECT_EQ(result.best_chain, sol.best_chain);
    EXPECT_EQ(app_state.quit_requested, 0);
    EXPECT_FALSE(autoplay_interrupted());
    EXPECT_EQ(generated_keys(), presses) << "every press played, once, in order";
    const std::vector<int> chains = shown_chains(sol.drops.size());
    for (size_t k = 0; k < sol.drops.size(); ++k) EXPECT_EQ(chains[k + 1], sol.drops[k].chain) << "drop " << k + 1;
    // The last generated press (the drop) did not confirm the message: the
    // player's Enter did, long after.
    EXPECT_TRUE(headless::frames().back().has("Mission is complete."));
    EXPECT_LE(headless::pending_inputs(), 1u);
    EXPECT_GE(headless::clock_ms(), player_confirms_after_ms);
}

TEST_P(EveryLevel, WatchingWinsInTheWindowAndLeavesTheSavesAlone) {
    const int number = GetParam();
    const solver::Solution& sol = solution_of(number);
    ASSERT_EQ(sol.verdict, solver::Verdict::Winnable);
    const int pace = number % 2 == 1 ? 333 : 40;

    GameFolder folder;
    headless::reset();
    headless::press({key_enter}, 0, 30, player_confirms_after_ms);
    const std::string level = std::to_string(number), pace_arg = "--pace=" + std::to_string(pace);
    const ToolRun r = run_tool({"--watch", level.c_str(), pace_arg.c_str()});

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(folder.unchanged()) << "watching writes nothing";

    // The window as the game opens it, with the player's settings.
    const headless::WindowSettings& w = headless::window_settings();
    EXPECT_TRUE(w.initialised);
    EXPECT_TRUE(w.shut_down);
    EXPECT_EQ(w.title, "Tamafuri");
    EXPECT_EQ(w.icon, 101);
    EXPECT_FALSE(w.log_file);
    EXPECT_TRUE(w.windowed) << "a screen file of one character";
    EXPECT_EQ(app_state.step_delay_ms, 333) << "a speed file of two characters";

    // The walkthrough's presses, the first one soon after the first frame,
    // then one a pace apart at least.
    EXPECT_EQ(generated_keys(), solver::drop_presses(sol.drops));
    const auto& played = headless::generated_presses();
    ASSERT_FALSE(played.empty());
    ASSERT_FALSE(headless::frames().empty());
    EXPECT_EQ(played.front().time_ms - headless::frames().front().time_ms, std::min(pace, 100));
    for (size_t i = 1; i < played.size(); ++i) EXPECT_GE(played[i].time_ms - played[i - 1].time_ms, pace) << i;

    // It ends on the won message, confirmed by the player's Enter.
    const headless::Frame& last = headless::frames().back();
    EXPECT_TRUE(last.has("Mission is complete."));
    EXPECT_EQ(counter(last, "現在の手数:"), static_cast<int>(sol.drops.size()));
    EXPECT_EQ(counter(last, "最大の連鎖数:"), sol.best_chain);
    EXPECT_EQ(app_state.quit_requested, 0);
    EXPECT_LE(headless::pending_inputs(), 1u);

    // The challenge music loops through the game; the menu music never plays.
    int loops = 0, stops = 0, menu = 0;
    for (const headless::SoundCall& c : headless::sound_calls()) {
        if (c.op == headless::SoundOp::Load) continue;
        const std::string path = headless::sound_path(c.handle);
        if (path == "Music/Challenge_Series_MUSIC") {
            loops += c.op == headless::SoundOp::Play && c.mode == PlayLoop;
            stops += c.op == headless::SoundOp::Stop;
        }
        menu += path == "Music/MENU_MUSIC";
    }
    EXPECT_EQ(loops, 1);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(menu, 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel, ::testing::Range(1, 9),
                         [](const ::testing::TestParamInfo<int>& level) {
                             return "Level" + std::to_string(level.param);
                         });

// ---- The player stays in control -----------------------------------------------------------

// Level 5 at the default pace with 999 ms settling: presses at 100, 433, ...
// 2098 (the first drop, Enter, five Rights, Enter), then a chain of four
// settles until past 6000.
TEST(WatchStops, ThePlayersOwnPressOrACloseStopsTheShowForGood) {
    struct Case {
        const char* name;
        headless::Input input;
        int at_ms;
    };
    auto key = [](int code) {
        headless::Input in;
        in.keys = {code};
        return in;
    };
    headless::Input pad_button, stick, mouse, close;
    pad_button.pad = 1u << 4;
    stick.pad = pad_up;
    mouse.mouse = true;
    close.close = true;
    const Case cases[] = {
        {"the player's Left while the piece is positioned", key(key_left), 1000},
        {"the player's Enter", key(key_enter), 1000},
        {"a key the game does not use", key(57), 300},
        {"a pad button", pad_button, 1000},
        {"the stick", stick, 1000},
        {"a mouse button", mouse, 1000},
        {"closing the window", close, 1000},
        {"a key while the field settles", key(key_left), 3000},
        {"closing the window while the field settles", close, 3000},
    };
    const std::vector<int> presses = solver::drop_presses(solution_of(5).drops);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFolder folder("");
        headless::reset();
        headless::Input in = c.input;
        in.after_ms = c.at_ms;
        headless::push(in);
        headless::press({key_enter}, 0, 30, 100);  // the player goes on pressing
        const ToolRun r = run_tool({"--watch", "5"});

        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(autoplay_interrupted());
        EXPECT_TRUE(headless::window_closed());
        EXPECT_EQ(app_state.quit_requested, 1);
        EXPECT_TRUE(headless::window_settings().shut_down);
        EXPECT_TRUE(folder.unchanged());
        const auto& played = headless::generated_presses();
        ASSERT_FALSE(played.empty());
        EXPECT_LT(played.size(), presses.size());
        for (const auto& p : played) EXPECT_LT(p.time_ms, c.at_ms) << "no press after the player's";
        // The screen unwinds at once: the rest of a settling run is shown
        // without its pauses, and nothing of the player's press acts.
        for (const headless::Frame& f : headless::frames()) EXPECT_LE(f.time_ms, c.at_ms + 20);
        const headless::Frame& last = headless::frames().back();
        EXPECT_FALSE(last.has("Mission is complete."));
        EXPECT_EQ(counter(last, "現在の手数:"), c.at_ms < 2098 ? 0 : 1);
    }
}

TEST(WatchStops, ThePuzzleScreenIsAbandonedAsAfterAClose) {
    headless::reset();
    app_state = AppState{};
    app_state.step_delay_ms = 0;
    app_state.select_button = app_state.cancel_button = 64;
    ASSERT_EQ(platform_init(), 0);
    const std::vector<int> presses = solver::drop_presses(solution_of(3).drops);
    autoplay_start(presses.data(), static_cast<int>(presses.size()), 50);
    headless::press({key_esc}, 0, 30, 1000);
    const ChallengeLevel& level = challenge_levels[2];
    Field field = level.initial_field;
    PieceSet pieces = level.tray;
    const PlayResult result = run_puzzle(field, pieces);
    EXPECT_EQ(result.outcome, Abandoned);
    EXPECT_EQ(app_state.quit_requested, 1);
    EXPECT_TRUE(autoplay_interrupted());
    EXPECT_EQ(autoplay_played(), static_cast<int>(headless::generated_presses().size()));
    EXPECT_GT(autoplay_played(), 0);
    EXPECT_LT(autoplay_played(), static_cast<int>(presses.size()));
    // Later waits play nothing more.
    wait_for_key();
    EXPECT_EQ(autoplay_played(), static_cast<int>(headless::generated_presses().size()));
    EXPECT_EQ(is_key_down(key_esc), 0);
}

// Once the show is over the generated drop is let go, and without a press of
// the player's the end message stays until the window closes.
TEST(WatchStops, TheEndMessageWaitsForThePlayer) {
    GameFolder folder("xxx");  // settling without pauses
    headless::reset();
    const ToolRun r = run_tool({"--watch", "1", "--pace", "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(autoplay_interrupted());
    EXPECT_EQ(app_state.step_delay_ms, 0);
    EXPECT_EQ(generated_keys(), solver::drop_presses(solution_of(1).drops));
    EXPECT_TRUE(headless::frames().back().has("Mission is complete."));
    EXPECT_EQ(app_state.quit_requested, 1) << "closed in the end wait, not confirmed by the generated Enter";
    EXPECT_TRUE(folder.unchanged());
}

// ---- No window without a show ------------------------------------------------------------------

TEST(WatchRefuses, ALevelWithoutAWinOpensNoWindow) {
    ChallengeLevel levels[8];
    for (int i = 0; i < 8; ++i) levels[i] = challenge_levels[i];
    levels[0].initial_field.cells[120] = Blue;  // a colour no piece of level 1 carries
    levels[2].tray.pieces[0].stock = -1;        // an unlimited piece: no puzzle of the series
    const struct {
        std::vector<const char*> args;
        int status;
        const char* says;
    } cases[] = {
        {{"--watch", "1"}, 1, "Level 1: cannot be won"},
        {{"--watch=1", "--pace=40"}, 1, "Level 1: cannot be won"},
        {{"--watch", "3"}, 3, "Level 3: cannot be searched"},
        {{"--watch", "9"}, 2, "no level '9'"},
        {{"--watch", "2", "--pace=x"}, 2, "--pace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        GameFolder folder;
        headless::reset();
        const ToolRun r = run_tool(c.args, levels);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (c.status != 2) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(headless::window_settings().initialised) << "no window";
        EXPECT_TRUE(headless::frames().empty());
        EXPECT_TRUE(headless::generated_presses().empty());
        EXPECT_TRUE(folder.unchanged());
    }
}

TEST(WatchRefuses, AWindowThatCannotOpenEndsWith4) {
    GameFolder folder;
    headless::reset();
    headless::fail_init(true);
    const ToolRun r = run_tool({"--watch", "2"});
    EXPECT_EQ(r.status, 4);
    EXPECT_TRUE(headless::frames().empty());
    EXPECT_TRUE(headless::generated_presses().empty());
    EXPECT_TRUE(folder.unchanged());
}

}  // namespace
