// Practice mode: the difficulty menu, the random fields and pieces, the
// pauses and the music around a game, and the logging of won games.
#include <dlfcn.h>

#include <cstdlib>
#include <deque>

#include "modes/modes.h"
#include "modes/practice.h"
#include "modes_fixture.h"

using namespace modes_test;
using headless::SoundOp;
using headless::sjis;

// The game draws its random numbers from rand(). This test program puts its
// own rand() in front of the C library's: draws queued in `scripted_draws`
// come first (so that a test can lay out a field and a tray), and every
// other draw comes from the library's generator as seeded by srand.
namespace {
std::deque<int> scripted_draws;
long draws_taken = 0;
}  // namespace

extern "C" int rand() noexcept {
    ++draws_taken;
    if (!scripted_draws.empty()) {
        const int v = scripted_draws.front();
        scripted_draws.pop_front();
        return v;
    }
    using RandFn = int (*)();
    static const RandFn library_rand = reinterpret_cast<RandFn>(dlsym(RTLD_NEXT, "rand"));
    return library_rand();
}

namespace {

class Practice : public ModesTest {
protected:
    void SetUp() override {
        ModesTest::SetUp();
        scripted_draws.clear();
        draws_taken = 0;
    }
};

// Confirms the difficulty menu on the given item, then presses the first key
// of the game once the 2000 ms pause is over.
void choose_difficulty(int difficulty, int first_key) {
    for (int i = 0; i < difficulty; ++i) headless::press({key_down});
    headless::press({key_enter});
    headless::press({first_key}, 0, 30, game_start_ms);
}

TEST_F(Practice, MenuOpensOnFewEveryVisitAndCancelChangesNothing) {
    press_keys({key_down, key_down, key_esc});
    EXPECT_EQ(run_practice_mode(), 1);
    ASSERT_EQ(headless::frames().size(), 3u);
    const headless::Frame& f = headless::frames()[0];
    ASSERT_EQ(f.texts.size(), 5u);
    const char* items[3] = {"少ない", "普通", "多い"};
    struct {
        int x, y, size;
        int32_t color;
        std::string text;
    } want[5] = {
        {50, 50, 64, red, "Practice Mode"},
        {50, 150, 32, white, sjis("だんごの個数")},
        {55, 182, 32, red, sjis(items[0])},
        {55, 214, 32, other_item, sjis(items[1])},
        {55, 246, 32, other_item, sjis(items[2])},
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f.texts[i].text, want[i].text) << i;
        EXPECT_EQ(std::tie(f.texts[i].x, f.texts[i].y, f.texts[i].size, f.texts[i].color),
                  std::tie(want[i].x, want[i].y, want[i].size, want[i].color))
            << i;
    }
    EXPECT_EQ(headless::frames()[2].find(sjis("多い"))->color, red);

    press_keys({key_esc});
    EXPECT_EQ(run_practice_mode(), 1);
    ASSERT_EQ(headless::frames().size(), 4u);
    EXPECT_EQ(headless::frames()[3].find(sjis("少ない"))->color, red) << "the cursor is not remembered";

    for (const auto& s : headless::sound_calls()) {
        EXPECT_EQ(s.op, SoundOp::Play);
        EXPECT_TRUE(s.handle == cursor_sound || s.handle == cancel_sound) << s.handle;
    }
    EXPECT_LT(headless::clock_ms(), 2000) << "no pause";
    EXPECT_EQ(draws_taken, 0) << "no field is made";
    EXPECT_EQ(app_state.quit_requested, 0);

    headless::reset();
    headless::close_window();
    EXPECT_EQ(run_practice_mode(), 1);
    EXPECT_EQ(app_state.quit_requested, 1);
}

TEST_F(Practice, RandomFieldsHoldTheirTargetSettled) {
    for (int difficulty = 0; difficulty < 3; ++difficulty) {
        const int target = practice_target(difficulty);
        for (unsigned seed = 1; seed <= 300; ++seed) {
            std::srand(seed);
            Field f;
            std::fill(std::begin(f.cells), std::end(f.cells), Blue);  // anything left over would show
            fill_random_field(f, target);
            const int n = count_dango(f);
            ASSERT_GE(n, target) << "seed " << seed;
            ASSERT_LE(n, target + 9) << "seed " << seed;
            for (int i = 0; i < drop_zone_cells; ++i) ASSERT_EQ(f.cells[i], Empty) << "seed " << seed;
            for (int i = 0; i < field_cells; ++i) ASSERT_TRUE(f.cells[i] >= Empty && f.cells[i] <= Magenta);
            ASSERT_TRUE(is_settled(f)) << "seed " << seed << ", target " << target;
        }
    }
}

TEST_F(Practice, FieldDrawsFillRowZeroLeftToRightModuloFive) {
    // One batch of ten draws: 5..14 give 0 1 2 3 4 0 1 2 3 4, eight dango
    // that fall to the bottom row where they were drawn.
    for (int v = 5; v <= 14; ++v) scripted_draws.push_back(v);
    Field f;
    fill_random_field(f, 8);
    EXPECT_EQ(draws_taken, 10);
    const int8_t bottom[10] = {0, 1, 2, 3, 4, 0, 1, 2, 3, 4};
    for (int c = 0; c < 10; ++c) EXPECT_EQ(f.cells[120 + c], bottom[c]) << c;
    EXPECT_EQ(count_dango(f), 8);

    // A batch that lines up four of a colour loses them while it settles,
    // so more batches follow until the target is met.
    scripted_draws = {1, 1, 1, 1, 2, 0, 0, 0, 0, 0, /* second batch */ 0, 0, 0, 0, 0, 3, 4, 0, 0, 0};
    draws_taken = 0;
    fill_random_field(f, 2);
    EXPECT_EQ(draws_taken, 20);
    const int8_t after[10] = {0, 0, 0, 0, 2, 3, 4, 0, 0, 0};
    for (int c = 0; c < 10; ++c) EXPECT_EQ(f.cells[120 + c], after[c]) << c;
    EXPECT_EQ(count_dango(f), 3);
}

TEST_F(Practice, RandomPiecesUseTheFourColours) {
    scripted_draws = {3, 4, 5, 6};
    Piece p{};
    Piece& same = make_random_piece(p, -1);
    EXPECT_EQ(&same, &p);
    const int8_t want[4] = {4, 1, 2, 3};  // top-left, top-right, bottom-left, bottom-right
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.cells[i], want[i]) << i;
    EXPECT_EQ(p.stock, -1);

    bool seen[5] = {};
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::srand(seed);
        make_random_piece(p, 7);
        EXPECT_EQ(p.stock, 7);
        for (int8_t c : p.cells) {
            ASSERT_TRUE(c >= Red && c <= Magenta) << "seed " << seed;
            seen[c] = true;
        }
    }
    EXPECT_TRUE(seen[1] && seen[2] && seen[3] && seen[4]);
}

TEST_F(Practice, GameStartsOnTheSeededFieldAndAnUnlimitedTray) {
    for (int difficulty = 0; difficulty < 3; ++difficulty) {
        SCOPED_TRACE("difficulty " + std::to_string(difficulty));
        headless::reset();
        const unsigned seed = 1000 + difficulty;
        std::srand(seed);
        choose_difficulty(difficulty, key_esc);  // leave the game from the tray at once
        EXPECT_EQ(run_practice_mode(), 0);

        // The field's draws come first, then the eight pieces in tray order.
        std::srand(seed);
        Field field;
        fill_random_field(field, practice_target(difficulty));
        Piece pieces[8];
        for (Piece& p : pieces) make_random_piece(p, -1);

        const int start = first_puzzle_frame();
        ASSERT_GE(start, 0);
        const headless::Frame& f = headless::frames()[start];
        EXPECT_TRUE(same_field(drawn_field(f), field));
        const auto tray = drawn_tray(f, 8);
        for (int l = 0; l < 8; ++l) {
            EXPECT_EQ(tray[l].stock, sjis("×∞")) << l;
            for (int i = 0; i < 4; ++i) EXPECT_EQ(tray[l].cells[i], pieces[l].cells[i]) << l << "/" << i;
        }
        EXPECT_TRUE(listing("Save_data").empty()) << "an abandoned game is not logged";
    }
}

TEST_F(Practice, PausesAndMusicAroundTheGame) {
    choose_difficulty(Normal, key_esc);
    EXPECT_EQ(run_practice_mode(), 0);
    const auto menu = sound_calls_of(menu_music);
    const auto music = sound_calls_of(trial_music);
    const auto confirm = sound_calls_of(delete_sound);
    const auto cancel = sound_calls_of(cancel_sound);
    ASSERT_EQ(menu.size(), 1u);
    ASSERT_EQ(music.size(), 2u);
    ASSERT_EQ(confirm.size(), 1u);
    ASSERT_EQ(cancel.size(), 1u);
    EXPECT_EQ(menu[0].op, SoundOp::Stop);
    EXPECT_EQ(menu[0].time_ms, confirm[0].time_ms) << "the menu music stops at the confirm";
    EXPECT_EQ(music[0].op, SoundOp::Play);
    EXPECT_EQ(music[0].mode, PlayLoop);
    EXPECT_EQ(music[0].time_ms - menu[0].time_ms, 2000);
    EXPECT_EQ(music[1].op, SoundOp::Stop);
    EXPECT_EQ(music[1].time_ms, cancel[0].time_ms) << "stopped as the game ends";
    EXPECT_EQ(headless::clock_ms() - music[1].time_ms, 2000);
    EXPECT_TRUE(sound_calls_of(challenge_music).empty());

    const int start = first_puzzle_frame();
    ASSERT_GT(start, 0);
    EXPECT_TRUE(headless::frames()[start - 1].has(sjis("普通"))) << "the menu stays up through the pause";
    EXPECT_GE(headless::frames()[start].time_ms, music[0].time_ms);
    EXPECT_LE(headless::frames().back().time_ms, cancel[0].time_ms) << "no frame after the game";
}

// A two-row field (bottom row R R G G B B M M R R under G G R R M M B B G G)
// and a tray whose first four pieces are each of one colour: red, green,
// blue, magenta; the others hold one dango of each colour.
void script_two_row_field() {
    scripted_draws = {1, 1, 2, 2, 3, 3, 4, 4, 1, 1, 2, 2, 1, 1, 4, 4, 3, 3, 2, 2};
    for (int colour = 0; colour < 4; ++colour)
        for (int i = 0; i < 4; ++i) scripted_draws.push_back(colour);
    for (int p = 4; p < 8; ++p)
        for (int colour = 0; colour < 4; ++colour) scripted_draws.push_back(colour);
}

// Presses that take tray piece `slot` and drop it with its left half over
// `column`, from the tray cursor and drop column the last move left.
struct Player {
    int tray = 0, column = 0;
    std::vector<int> keys;
    void move(int slot, int to_column) {
        for (; tray < slot; ++tray) keys.push_back(key_down);
        for (; tray > slot; --tray) keys.push_back(key_up);
        keys.push_back(key_enter);
        for (; column < to_column; ++column) keys.push_back(key_right);
        for (; column > to_column; --column) keys.push_back(key_left);
        keys.push_back(key_enter);
    }
    // The difficulty menu's confirm, then the game, then Enter at its end.
    void script() const {
        headless::press({key_enter});
        for (size_t i = 0; i < keys.size(); ++i) headless::press({keys[i]}, 0, 30, i == 0 ? game_start_ms : 20);
        headless::press({key_enter});
    }
};

TEST_F(Practice, AWonGameIsLogged) {
    script_two_row_field();
    // Each piece of one colour on a pair of columns makes a group of six
    // with the two dango below: first the upper row, then the lower one.
    const int red_piece = 0, green_piece = 1, blue_piece = 2, magenta_piece = 3;
    const int upper[5] = {green_piece, red_piece, magenta_piece, blue_piece, green_piece};
    const int lower[5] = {red_piece, green_piece, blue_piece, magenta_piece, red_piece};
    Player player;
    for (int pair = 0; pair < 5; ++pair) player.move(upper[pair], 2 * pair);
    for (int pair = 0; pair < 5; ++pair) player.move(lower[pair], 2 * pair);
    player.script();

    EXPECT_EQ(run_practice_mode(), 0);
    const int start = first_puzzle_frame();
    ASSERT_GE(start, 0);
    EXPECT_EQ(count_dango(drawn_field(headless::frames()[start])), 20);
    EXPECT_TRUE(headless::frames().back().has("Mission is complete."));
    EXPECT_EQ(read_file("Save_data/log_easy_hands"), scrambled("10\n"));
    EXPECT_EQ(read_file("Save_data/log_easy_chain"), scrambled("1\n"));
    EXPECT_EQ(listing("Save_data").size(), 2u);
}

TEST_F(Practice, ALostGameIsNotLogged) {
    script_two_row_field();
    // Piece 4 (one dango of each colour) stacked on columns 0 and 1 forms no
    // group and reaches the drop zone on the fifth drop.
    Player player;
    for (int i = 0; i < 5; ++i) player.move(4, 0);
    player.script();

    EXPECT_EQ(run_practice_mode(), 0);
    EXPECT_TRUE(headless::frames().back().has("Mission is failure."));
    EXPECT_TRUE(listing("Save_data").empty());
    EXPECT_EQ(sound_calls_of(trial_music).back().op, SoundOp::Stop);
}

TEST_F(Practice, ClosingTheWindowDuringAGame) {
    press_keys({key_enter});
    headless::close_window(100);
    EXPECT_EQ(run_practice_mode(), 0);
    EXPECT_EQ(app_state.quit_requested, 1);
    EXPECT_TRUE(listing("Save_data").empty());
    const auto music = sound_calls_of(trial_music);
    ASSERT_EQ(music.size(), 2u);
    EXPECT_EQ(music[1].op, SoundOp::Stop);
    EXPECT_EQ(headless::clock_ms() - music[1].time_ms, 2000);
}

}  // namespace
