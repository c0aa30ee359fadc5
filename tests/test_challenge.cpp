// The challenge series: the level table, the level menu, the pauses and the
// music around a game, and the level markers it leaves.
#include "rules/challenge_levels.h"
#include "modes/modes.h"
#include "modes_fixture.h"

using namespace modes_test;
using headless::SoundOp;
using headless::sjis;

namespace {

// Apart from the table check, the tests queue keys first and then call run_challenge_series, which
// plays them through the menu and the game. It returns 1 when the menu is left without a game and
// 0 once a game has been played, whether won, lost or abandoned.
class Challenge : public ModesTest {};

// Expected values are written as digit strings, one digit a cell: 0 is empty and 1 to 4 are the
// colours in the order of per_color. The tray string "2311" thus means 2 and 3 on top, 1 and 1
// below.
struct LevelFacts {
    int dango;
    int per_color[4];  // red, green, blue, magenta
    const char* bottom_row;
    int stock_sum;
    std::vector<std::pair<const char*, int>> tray;  // cells TL TR BL BR, stock
};

// The figures check each other: the four colours of a row add up to its dango, and the tray stocks
// to its stock_sum. The third level has 7 + 2 + 3 + 9 = 21 dango and 6 + 4 + 3 + 2 = 15 pieces. A
// changed level needs both sides updated.
const LevelFacts facts[8] = {
    {4, {2, 2, 0, 0}, "0000120000", 1, {{"1122", 1}}},
    {1, {1, 0, 0, 0}, "0000100000", 3, {{"1222", 3}}},
    {21, {7, 2, 3, 9}, "2044113144", 15, {{"1122", 6}, {"2444", 4}, {"2332", 3}, {"3113", 2}}},
    {25, {5, 8, 9, 3}, "2232223412", 9, {{"3331", 4}, {"2444", 1}, {"2244", 1}, {"2333", 3}}},
    {43, {10, 9, 11, 13}, "1334101221", 17, {{"3313", 10}, {"2311", 1}, {"4422", 4}, {"4433", 2}}},
    {41, {7, 7, 17, 10}, "1331433123", 19,
     {{"1243", 1}, {"1112", 10}, {"1122", 1}, {"4444", 2}, {"1432", 2}, {"4422", 2}, {"2423", 1}}},
    {63, {16, 9, 18, 20}, "2414133414", 38, {{"4423", 4}, {"1114", 18}, {"3343", 5}, {"3344", 11}}},
    {65, {11, 17, 18, 19}, "4324324234", 22, {{"1314", 3}, {"2223", 2}, {"2221", 3}, {"4443", 14}}},
};

TEST_F(Challenge, LevelTableHoldsTheEightPuzzles) {
    for (int l = 0; l < 8; ++l) {
        SCOPED_TRACE("level " + std::to_string(l + 1));
        const ChallengeLevel& level = challenge_levels[l];
        const LevelFacts& want = facts[l];
        EXPECT_EQ(count_dango(level.initial_field), want.dango);
        for (int c = 1; c <= 4; ++c) EXPECT_EQ(count_color(level.initial_field, c), want.per_color[c - 1]) << c;
        std::string bottom;
        // The field is ten cells wide and stored row by row, so cells 120 to 129 are row 12, the
        // bottom one.
        for (int c = 0; c < 10; ++c) bottom += static_cast<char>('0' + level.initial_field.cells[120 + c]);
        EXPECT_EQ(bottom, want.bottom_row);
        EXPECT_TRUE(is_settled(level.initial_field));
        // A new piece needs the drop zone at the start of the cell array free, so no level may
        // begin with a dango there.
        for (int i = 0; i < drop_zone_cells; ++i) EXPECT_EQ(level.initial_field.cells[i], Empty) << i;

        // This has to be an ASSERT: the loop below indexes want.tray with the level's own count,
        // and a longer tray would read past the end of the vector.
        ASSERT_EQ(level.tray.count, static_cast<int>(want.tray.size()));
        int sum = 0;
        for (int p = 0; p < level.tray.count; ++p) {
            const Piece& piece = level.tray.pieces[p];
            for (int i = 0; i < 4; ++i) EXPECT_EQ(piece.cells[i], want.tray[p].first[i] - '0') << p;
            EXPECT_EQ(piece.stock, want.tray[p].second) << p;
            sum += piece.stock;
        }
        EXPECT_EQ(sum, want.stock_sum);
    }
}

TEST_F(Challenge, MenuOpensOnLevel1EveryVisitAndCancelChangesNothing) {
    // Each key ends one menu frame, so the three keys give exactly three frames, with the cursor
    // on Level1, Level2 and Level3 in turn.
    press_keys({key_down, key_down, key_esc});
    EXPECT_EQ(run_challenge_series(), 1);
    // The frame list keeps growing over both visits, as nothing resets it between them. Its size
    // now is therefore also the index of the second visit's first frame.
    const size_t first_visit = headless::frames().size();
    ASSERT_EQ(first_visit, 3u);
    const headless::Frame& f = headless::frames()[0];
    ASSERT_EQ(f.texts.size(), 10u);
    EXPECT_EQ(f.texts[0].text, "Challenge Series");
    EXPECT_EQ(std::tie(f.texts[0].x, f.texts[0].y, f.texts[0].size, f.texts[0].color),
              std::make_tuple(50, 50, 64, red));
    EXPECT_EQ(f.texts[1].text, sjis("難易度"));
    EXPECT_EQ(std::tie(f.texts[1].x, f.texts[1].y, f.texts[1].size, f.texts[1].color),
              std::make_tuple(50, 150, 32, white));
    for (int i = 0; i < 8; ++i) {
        const TextRecord& t = f.texts[2 + i];
        EXPECT_EQ(t.text, "Level" + std::to_string(i + 1));
        // Items are one text size apart, from y = 182 for Level1 to 182 + 32 * 7 = 406 for Level8.
        // Only the item under the cursor is red.
        EXPECT_EQ(std::tie(t.x, t.y, t.size, t.color),
                  std::make_tuple(55, 182 + 32 * i, 32, i == 0 ? red : other_item));
    }
    EXPECT_EQ(headless::frames()[2].find("Level3")->color, red);

    press_keys({key_esc});
    EXPECT_EQ(run_challenge_series(), 1);
    ASSERT_EQ(headless::frames().size(), first_visit + 1);
    EXPECT_EQ(headless::frames()[first_visit].find("Level1")->color, red) << "the cursor is not remembered";

    // Only the menu's own sounds: the menu music was never touched.
    for (const auto& s : headless::sound_calls()) {
        // The loop covers both visits. A Stop here would mean that leaving the menu had gone
        // through the start of a game.
        EXPECT_EQ(s.op, SoundOp::Play);
        EXPECT_TRUE(s.handle == cursor_sound || s.handle == cancel_sound) << s.handle;
    }
    // Starting a game waits 2000 ms, so a clock still below that after two visits rules the pause
    // out.
    EXPECT_LT(headless::clock_ms(), 2000) << "no pause";
    EXPECT_TRUE(listing("Save_data").empty());
    EXPECT_EQ(app_state.quit_requested, 0);
}

// Confirms the level menu on the given item, and presses the first key of
// the game once the 2000 ms pause is over.
void choose_level(int level, int first_key) {
    // The cursor starts on Level1, so level 3 takes two steps down and level 1 none.
    for (int i = 1; i < level; ++i) headless::press({key_down});
    headless::press({key_enter});
    // The first key is held back until game_start_ms so that it reaches the game and does not fall
    // into the pause after the confirmation.
    headless::press({first_key}, 0, 30, game_start_ms);
}

// Level 1 won by its one piece dropped unrotated over columns 4 and 5.
void script_level1_win() {
    choose_level(1, key_enter);
    // The Enter passed to choose_level takes the piece from the tray. The piece starts at column
    // 0, four steps right bring it to column 4, the next Enter drops it and the last one confirms
    // the end of the game.
    press_keys({key_right, key_right, key_right, key_right, key_enter, key_enter});
}
// Level 1 lost by dropping its piece at column 0.
void script_level1_loss() {
    choose_level(1, key_enter);
    press_keys({key_enter, key_enter});
}

TEST_F(Challenge, Level1IsWonWithAChainOfTwoAndMarkedCleared) {
    script_level1_win();
    EXPECT_EQ(run_challenge_series(), 0);
    const auto& frames = headless::frames();
    ASSERT_FALSE(frames.empty());
    const headless::Frame& last = frames.back();
    EXPECT_TRUE(last.has("Mission is complete."));
    EXPECT_TRUE(last.has(sjis("最大の連鎖数:2")));
    EXPECT_TRUE(last.has(sjis("現在の手数:1")));
    EXPECT_EQ(count_dango(drawn_field(last)), 0);
    EXPECT_EQ(read_file("Save_data/Level1_Save"), clear_token(1));
    // The marker is the only file a challenge game leaves; in particular no practice log appears.
    EXPECT_EQ(listing("Save_data"), std::vector<std::string>{"Level1_Save"});
}

TEST_F(Challenge, PausesAndMusicAroundTheGame) {
    script_level1_win();
    EXPECT_EQ(run_challenge_series(), 0);
    // menu confirm, menu music stopped, 2000 ms, challenge music looped,
    // game, challenge music stopped, 2000 ms.
    const auto menu = sound_calls_of(menu_music);
    const auto music = sound_calls_of(challenge_music);
    ASSERT_EQ(menu.size(), 1u);
    ASSERT_EQ(music.size(), 2u);
    // The same sound confirms the menu and the end of the game, so its first call dates the start
    // of the pause and its last one, checked below, the stop of the music.
    const auto confirm = sound_calls_of(delete_sound).front();
    EXPECT_EQ(menu[0].op, SoundOp::Stop);
    EXPECT_EQ(menu[0].time_ms, confirm.time_ms);
    EXPECT_EQ(music[0].op, SoundOp::Play);
    EXPECT_EQ(music[0].mode, PlayLoop);
    EXPECT_EQ(music[0].time_ms - menu[0].time_ms, 2000);
    EXPECT_EQ(music[1].op, SoundOp::Stop);
    EXPECT_EQ(headless::clock_ms() - music[1].time_ms, 2000);
    EXPECT_EQ(sound_calls_of(delete_sound).back().time_ms, music[1].time_ms) << "stopped once the end is confirmed";

    const int game = first_puzzle_frame();
    // Zero is refused too, because the frame before the game is looked up as game - 1.
    ASSERT_GT(game, 0);
    EXPECT_TRUE(headless::frames()[game - 1].has("Level1")) << "the menu stays up through the pause";
    // The last menu frame is older than the confirmation: nothing new is drawn during the 2000 ms,
    // the old picture simply stays.
    EXPECT_LT(headless::frames()[game - 1].time_ms, confirm.time_ms);
    EXPECT_GE(headless::frames()[game].time_ms, music[0].time_ms);
    EXPECT_TRUE(sound_calls_of(trial_music).empty());
}

TEST_F(Challenge, ALossAfterAClearKeepsTheTokenAndStocksAreFullAgain) {
    script_level1_win();
    EXPECT_EQ(run_challenge_series(), 0);
    // Frames of the first game stay in the list, so the search for the second game's first frame
    // has to start from here.
    const size_t second = headless::frames().size();
    script_level1_loss();
    EXPECT_EQ(run_challenge_series(), 0);
    EXPECT_TRUE(headless::frames().back().has("Mission is failure."));
    EXPECT_EQ(read_file("Save_data/Level1_Save"), clear_token(1));

    // The second game began from the level as defined: the same field, and
    // the stock used up in the first game whole again.
    const int start = first_puzzle_frame(second);
    ASSERT_GE(start, 0);
    const headless::Frame& f = headless::frames()[start];
    EXPECT_TRUE(same_field(drawn_field(f), challenge_levels[0].initial_field));
    const auto tray = drawn_tray(f, 1);
    EXPECT_EQ(tray[0].stock, sjis("×1"));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tray[0].cells[i], challenge_levels[0].tray.pieces[0].cells[i]);
    // The table is shared by all games, so play must work on a copy. If the first game had used up
    // the stock in place, this would be 0 and the level could not be played again.
    EXPECT_EQ(challenge_levels[0].tray.pieces[0].stock, 1);
}

TEST_F(Challenge, AGameAbandonedAtOnceMarksTheLevelPlayed) {
    choose_level(2, key_esc);  // leave from the tray at once
    EXPECT_EQ(run_challenge_series(), 0);
    EXPECT_EQ(read_file("Save_data/Level2_Save"), "");
    // An empty marker means played, not cleared. The listing proves that the file exists, which
    // its empty content alone would not show.
    EXPECT_EQ(listing("Save_data"), std::vector<std::string>{"Level2_Save"});

    // Drops the frames of the game, so that the record screen's single frame is number 0.
    headless::reset();
    press_keys({key_enter});
    run_record_screen();
    ASSERT_EQ(headless::frames().size(), 1u);
    EXPECT_EQ(headless::frames()[0].find(sjis("×"))->x, 129) << "level 2 shows as played";
}

TEST_F(Challenge, Level3MarkerThroughFailureClearAndFailure) {
    choose_level(3, key_esc);
    EXPECT_EQ(run_challenge_series(), 0);
    EXPECT_EQ(read_file("Save_data/Level3_Save"), "") << "first failure: played";

    // Sets the clear directly, without playing level 3 to a win, and shows that a clear replaces
    // the empty marker of an earlier failure.
    mark_level_cleared(3);
    EXPECT_EQ(read_file("Save_data/Level3_Save"), clear_token(3)) << "cleared";

    choose_level(3, key_esc);
    EXPECT_EQ(run_challenge_series(), 0);
    EXPECT_EQ(read_file("Save_data/Level3_Save"), clear_token(3)) << "a later failure keeps the clear";

    // A failure writes a marker only where there is none; it does not look at the content of one
    // that exists, so even foreign text survives.
    write_file("Save_data/Level3_Save", "something else");
    choose_level(3, key_esc);
    EXPECT_EQ(run_challenge_series(), 0);
    EXPECT_EQ(read_file("Save_data/Level3_Save"), "something else") << "an existing marker is left alone";
}

TEST_F(Challenge, ClosingTheWindow) {
    // In the menu: no game, no marker.
    headless::close_window();
    EXPECT_EQ(run_challenge_series(), 1);
    EXPECT_EQ(app_state.quit_requested, 1);
    EXPECT_TRUE(listing("Save_data").empty());

    // During a game: abandoned, marked played, music stopped, pause kept.
    headless::reset();
    // The quit flag belongs to the application state and is cleared by hand; left at 1, it would
    // carry over from the menu part into the game part.
    app_state.quit_requested = 0;
    press_keys({key_enter});
    headless::close_window(100);
    EXPECT_EQ(run_challenge_series(), 0);
    EXPECT_EQ(app_state.quit_requested, 1);
    EXPECT_EQ(read_file("Save_data/Level1_Save"), "");
    const auto music = sound_calls_of(challenge_music);
    // One Play and one Stop: closing the window leaves the game by the normal way out, so the
    // looped music does not run on.
    ASSERT_EQ(music.size(), 2u);
    EXPECT_EQ(music[1].op, SoundOp::Stop);
    EXPECT_EQ(headless::clock_ms() - music[1].time_ms, 2000);
}

// Where the game can end without hearing of it (a page reloaded or left),
// the level is marked played as its game begins, before its first frame;
// what the game's end then saves is as on the desktop.
TEST_F(Challenge, WhereTheGameCanEndUnheardTheLevelIsMarkedPlayedAsItBegins) {
    struct Case {
        const char* what;
        bool unheard;
        const char* marker;  // before the game; nullptr for none
        bool win;
        std::string at_start, after;  // the marker as the game starts, and after it
    };
    // Kept in a variable because one case stores token.c_str(); the string has to outlive the
    // whole loop.
    const std::string token = clear_token(1);
    const Case cases[] = {
        {"the desktop, a win", false, nullptr, true, "<none>", token},
        {"the desktop, a game left", false, nullptr, false, "<none>", ""},
        {"a page, a win", true, nullptr, true, "", token},
        {"a page, a game left", true, nullptr, false, "", ""},
        {"a page, a cleared level left", true, token.c_str(), false, token, token},
        {"a page, a played level won", true, "", true, "", token},
    };
    for (const Case& c : cases) {
        headless::reset();
        // The marker lives on disk and would otherwise pass from one case to the next. A nullptr
        // marker leaves it absent, while "" below creates an empty file, that is, a level already
        // played.
        fs::remove("Save_data/Level1_Save");
        if (c.marker != nullptr) write_file("Save_data/Level1_Save", c.marker);
        headless::set_ends_without_notice(c.unheard);
        std::string at_start = "<none>";
        size_t frames_then = 0;
        // Only the first save of a round is recorded. frames_then doubles as the flag for that,
        // which works because the menu has already drawn a frame by then, making the count
        // nonzero. The lambda refers to locals of this round and is set anew in each one.
        headless::on_keep_saved_files([&] {
            if (frames_then != 0) return;
            frames_then = headless::frames().size();
            at_start = read_file("Save_data/Level1_Save");
        });
        if (c.win) {
            script_level1_win();
        } else {
            choose_level(1, key_esc);
        }
        EXPECT_EQ(run_challenge_series(), 0) << c.what;
        const int puzzle = first_puzzle_frame();
        ASSERT_GE(puzzle, 0) << c.what;
        if (c.unheard) {
            // frames_then is a count and puzzle an index. With one menu frame the game's first
            // frame has index 1, so a save before it sees at most 1 frame, and a save after it at
            // least 2.
            EXPECT_LE(frames_then, static_cast<size_t>(puzzle)) << c.what << ": stored before the game's first frame";
            // at_start is compared for the page cases only; for the desktop the frame count below
            // shows that no save came before the game.
            EXPECT_EQ(at_start, c.at_start) << c.what;
        } else {
            EXPECT_GT(frames_then, static_cast<size_t>(puzzle)) << c.what << ": nothing saved before the game";
        }
        EXPECT_EQ(read_file("Save_data/Level1_Save"), c.after) << c.what;
    }
}

TEST_F(Challenge, WithoutSaveDataTheGameRunsAndNothingIsSaved) {
    // Both ways of marking are tried without the folder, a win and then an abandoned game. The
    // empty listing at the end also shows that neither of them creates the folder again.
    fs::remove("Save_data");
    script_level1_win();
    EXPECT_EQ(run_challenge_series(), 0);
    EXPECT_TRUE(headless::frames().back().has("Mission is complete."));
    choose_level(2, key_esc);
    EXPECT_EQ(run_challenge_series(), 0);
    EXPECT_TRUE(listing(".").empty());
}

}  // namespace
