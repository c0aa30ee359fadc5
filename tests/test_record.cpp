// The record screen: its texts and positions from the save data, the keys
// that leave it, and save files of any content.
#include <climits>
#include <random>

#include "modes/modes.h"
#include "modes/record.h"
#include "modes_fixture.h"
#include "rules/puzzle.h"

using namespace modes_test;
using headless::sjis;

namespace {

// Apart from the list statistics, the tests put save files on disk, queue the input, run the
// screen until that input ends it, and then inspect what the headless layer recorded: frames,
// sounds and inputs still pending.
class Record : public ModesTest {};

struct Expected {
    int x, y, size;
    int32_t color;
    std::string text;
};

// Paired with marks by index. The position alone does not place the symbol: level 3 starts at 131,
// just 2 right of level 2, and its four full-width spaces push the symbol further right.
const int mark_x[8] = {50, 129, 131, 260, 339, 400, 479, 549};
// Never played, played, cleared.
const char* const marks[8][3] = {
    {" ―", " ×", " ○"}, {"―", "×", "○"},
    {"　　　　―", "　　　　×", "　　　　○"}, {" ―", " ×", " ○"},
    {"―", "×", "○"}, {" ―", " ×", " ○"}, {"―", "×", "○"}, {"―", "×", "○"},
};
const char* const hands_placeholder[3] = {
    "　　　少ない　　　　―　　　　―", "　　　　普通　　　　―　　　　―", "　　　　多い　　　　―　　　　―"};
const char* const chain_placeholder = "　　　　―　　　　　―　　　　 0";

// The whole frame for the given row texts (left and right half of each
// difficulty) and level marks (0 never played, 1 played, 2 cleared).
std::vector<Expected> record_frame(const std::string left[3], const std::string right[3], const int mark[8]) {
    // The order is part of the expectation, as expect_frame compares by index. It adds up to 3
    // headings, 6 row halves, 2 challenge lines and 8 marks, the 19 texts that
    // SaveFilesOfAnyContent counts.
    std::vector<Expected> e = {
        {50, 50, 64, red, "Record"},
        {50, 150, 32, cyan, "Practice Mode"},
        {50, 182, 16, white, sjis("だんごの個数　最小手数　平均手数　最大連鎖数　平均連鎖数　成功回数")},
    };
    for (int d = 0; d < 3; ++d) {
        e.push_back({50, 198 + 16 * d, 16, white, left[d]});
        e.push_back({338, 198 + 16 * d, 16, white, right[d]});
    }
    e.push_back({50, 282, 32, cyan, "Challenge Series"});
    e.push_back({50, 314, 16, white, sjis("Lv.1　　Lv.2　　Lv.3　　Lv.4　　Lv.5　　Lv.6　　Lv.7　　Lv.8")});
    for (int l = 0; l < 8; ++l) e.push_back({mark_x[l], 330, 16, white, sjis(marks[l][mark[l]])});
    return e;
}

void expect_frame(const headless::Frame& f, const std::vector<Expected>& want) {
    // A mismatch returns from this helper, so the loop cannot index past f.texts. It ends just the
    // helper; the calling test goes on.
    ASSERT_EQ(f.texts.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const TextRecord& t = f.texts[i];
        EXPECT_EQ(t.text, want[i].text) << "text " << i;
        EXPECT_EQ(t.x, want[i].x) << "text " << i;
        EXPECT_EQ(t.y, want[i].y) << "text " << i;
        EXPECT_EQ(t.size, want[i].size) << "text " << i;
        EXPECT_EQ(t.color, want[i].color) << "text " << i;
    }
    EXPECT_TRUE(f.shapes.empty());
}

// The text drawn at (x, y), or "<nothing>".
std::string text_at(const headless::Frame& f, int x, int y) {
    for (const TextRecord& t : f.texts)
        if (t.x == x && t.y == y) return t.text;
    return "<nothing>";
}

struct Rows {
    std::string left[3], right[3];
    Rows() {
        // Starting from placeholders lets a case spell out just the row halves it expects to
        // differ.
        for (int d = 0; d < 3; ++d) {
            left[d] = sjis(hands_placeholder[d]);
            right[d] = sjis(chain_placeholder);
        }
    }
};

// Shows the screen once and leaves it with Enter.
void show_record_screen() {
    headless::press({key_enter});
    run_record_screen();
}

TEST_F(Record, EmptySaveDataShowsPlaceholdersAndNeverPlayedMarks) {
    show_record_screen();
    ASSERT_EQ(headless::frames().size(), 1u);
    const Rows rows;
    const int never[8] = {};
    expect_frame(headless::frames()[0], record_frame(rows.left, rows.right, never));
    // Nothing is written by looking.
    EXPECT_TRUE(listing("Save_data").empty());
}

TEST_F(Record, PracticeRowsShowTheLogs) {
    struct Game {
        int difficulty, moves, chain;
    };
    struct Case {
        const char* name;
        std::vector<Game> games;
        Rows rows;
    };
    std::vector<Case> cases(5);
    cases[0].name = "one Easy game of 12 moves, chain 3";
    cases[0].games = {{Easy, 12, 3}};
    cases[0].rows.left[0] = sjis("　　　少ない　　　  12　   12.00");
    cases[0].rows.right[0] = sjis("　　　   3　　　  3.00　　    1");

    cases[1].name = "two Easy games of 10 and 13 moves";
    cases[1].games = {{Easy, 10, 1}, {Easy, 13, 2}};
    // Fewest moves min(10, 13) = 10, mean 23 / 2 = 11.50; on the right, longest chain 2, mean 3 /
    // 2 = 1.50, count 2.
    cases[1].rows.left[0] = sjis("　　　少ない　　　  10　   11.50");
    cases[1].rows.right[0] = sjis("　　　   2　　　  1.50　　    2");

    cases[2].name = "Normal and Hard rows";
    // A Normal chain of 0 is a real record and prints as 0, not as a dash. For Hard the minimum is
    // 999, the mean 3233 / 3 rounds to 1077.67, and the chains average 21 / 3 = 7.00.
    cases[2].games = {{Normal, 40, 0}, {Hard, 1234, 11}, {Hard, 999, 4}, {Hard, 1000, 6}};
    cases[2].rows.left[1] = sjis("　　　　普通　　　  40　   40.00");
    cases[2].rows.right[1] = sjis("　　　   0　　　  0.00　　    1");
    cases[2].rows.left[2] = sjis("　　　　多い　　　 999　 1077.67");
    cases[2].rows.right[2] = sjis("　　　  11　　　  7.00　　    3");

    cases[3].name = "a hands log without a chain log";
    cases[3].games = {{Easy, 12, 3}};
    cases[3].rows.left[0] = sjis("　　　少ない　　　  12　   12.00");
    // The halves come from separate logs: without the chain log the count shows 0 too, though the
    // hands log has a game.
    cases[3].rows.right[0] = sjis(chain_placeholder);

    cases[4].name = "logs that hold no record";
    // An empty log is told apart from a missing one: minimum and maximum show the -1 that list_min
    // and list_max return for no entries, and the mean is 0.00.
    cases[4].rows.left[2] = sjis("　　　　多い　　　  -1　    0.00");
    cases[4].rows.right[2] = sjis("　　　  -1　　　  0.00　　    0");

    const int never[8] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The logs are appended to, so leftovers from the previous case would enter this one's
        // minimum, mean and count.
        fs::remove_all("Save_data");
        fs::create_directory("Save_data");
        for (const Game& g : c.games) append_practice_log(g.difficulty, g.moves, g.chain, Won);
        // This compares pointers, not characters, and holds because c refers to an element of the
        // same vector.
        if (c.name == cases[3].name) fs::remove("Save_data/log_easy_chain");
        if (c.name == cases[4].name) {
            write_file("Save_data/log_hard_hands", "");
            write_file("Save_data/log_hard_chain", "");
        }
        headless::reset();
        show_record_screen();
        ASSERT_EQ(headless::frames().size(), 1u);
        expect_frame(headless::frames()[0], record_frame(c.rows.left, c.rows.right, never));
    }
}

TEST_F(Record, LevelMarksFollowTheMarkerFiles) {
    const std::string token3 = clear_token(3);
    // Level 1 never played; 2 played (empty); 3 cleared; 4 its token and a
    // newline; 5 level 6's token; 6 cleared; 7 other text; 8 cleared.
    write_file("Save_data/Level2_Save", "");
    write_file("Save_data/Level3_Save", token3);
    write_file("Save_data/Level4_Save", std::string(clear_token(4)) + "\n");
    write_file("Save_data/Level5_Save", clear_token(6));
    write_file("Save_data/Level6_Save", clear_token(6));
    write_file("Save_data/Level7_Save", "cleared");
    mark_level_cleared(8);
    show_record_screen();
    ASSERT_EQ(headless::frames().size(), 1u);
    const Rows rows;
    // Index 0 is level 1. Cleared needs an exact match with the level's own token, so the extra
    // newline of level 4 and the foreign token of level 5 both give 1. Level 8 shows that
    // mark_level_cleared leads to the same mark as a token written by hand.
    const int mark[8] = {0, 1, 2, 1, 1, 2, 1, 2};
    expect_frame(headless::frames()[0], record_frame(rows.left, rows.right, mark));
}

TEST_F(Record, ConfirmAndCancelLeaveWithTheirSounds) {
    struct Case {
        int key;
        int sound;
    } cases[] = {{key_enter, delete_sound}, {key_esc, cancel_sound}};
    for (const Case& c : cases) {
        headless::reset();
        headless::press({c.key});
        run_record_screen();
        // press queues the key going down and coming up; the screen acts on the first and does not
        // wait for the second.
        EXPECT_EQ(headless::pending_inputs(), 1u) << "only the key's release is left";
        ASSERT_EQ(headless::sound_calls().size(), 1u) << c.key;
        EXPECT_EQ(headless::sound_calls()[0].op, headless::SoundOp::Play);
        EXPECT_EQ(headless::sound_calls()[0].handle, c.sound);
        EXPECT_EQ(headless::sound_calls()[0].mode, PlayOnce);
        EXPECT_EQ(app_state.quit_requested, 0);
    }
}

TEST_F(Record, OtherInputIsIgnored) {
    for (int key : {key_up, key_down, key_left, key_right, key_pad_enter, 57 /* space */})
        headless::press({key});
    headless::push({.mouse = true});
    headless::push({});
    headless::press({}, pad_up | pad_down);
    headless::press({key_enter});
    run_record_screen();
    // One input left also shows that everything queued before Enter was consumed, so none of it
    // ended the screen early.
    EXPECT_EQ(headless::pending_inputs(), 1u) << "Enter, the last press, left the screen";
    EXPECT_EQ(headless::frames().size(), 1u) << "the screen is not redrawn";
    ASSERT_EQ(headless::sound_calls().size(), 1u);
    EXPECT_EQ(headless::sound_calls()[0].handle, delete_sound);
}

TEST_F(Record, ClosedWindowLeavesSilentlyWithQuitRequested) {
    headless::press({key_up});
    headless::close_window();
    run_record_screen();
    EXPECT_EQ(app_state.quit_requested, 1);
    EXPECT_TRUE(headless::sound_calls().empty());
    EXPECT_EQ(headless::frames().size(), 1u);
}

TEST_F(Record, StatisticsOfLists) {
    // The prefixes pick the cases: -4 read as unsigned would be 4294967292 and lose to 10, and the
    // last two values sum to 4294967294, which does not fit in 32 bits.
    const int32_t a[] = {12, 10, 13, -4, INT32_MAX, INT32_MAX};
    EXPECT_EQ(list_min(a, 3), 10);
    EXPECT_EQ(list_max(a, 3), 13);
    EXPECT_DOUBLE_EQ(list_mean(a, 2), 11.0);
    EXPECT_EQ(list_min(a, 4), -4) << "signed comparison";
    EXPECT_EQ(list_max(a, 6), INT32_MAX);
    EXPECT_DOUBLE_EQ(list_mean(a + 4, 2), 2147483647.0) << "summed in double precision";
    EXPECT_EQ(list_min(a, 0), -1);
    EXPECT_EQ(list_max(a, 0), -1);
    EXPECT_EQ(list_mean(a, 0), 0.0) << "no records: 0, not 0 / 0";
}

// Save files of any content: the screen shows something sensible, once.
TEST_F(Record, SaveFilesOfAnyContent) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 gen(20240611);
    std::string random_bytes(200000, '\0');
    for (char& c : random_bytes) c = static_cast<char>(gen());
    std::string records;
    // Even i adds 9 and odd i adds 7, 250000 each: minimum 7, maximum 9, mean 8.00.
    for (int i = 0; i < 500000; ++i) records += scrambled(i % 2 ? "7\n" : "9\n");

    // In the overflow case 99999999999 wraps modulo 2^32 to 1215752191 (23 * 4294967296 taken
    // off), and with the 3 the mean is 1215752194 / 2 = 607876097.00. A folder at the path counts
    // as no file, hence placeholders and mark 0, while the file contents here give mark 1.
    struct Case {
        const char* name;
        std::string bytes;  // the content of both Normal logs and Level5_Save
        bool folder;        // a folder in their place instead
        const char* left;   // the Normal row's halves, nullptr: not checked
        const char* right;
        int mark;
    } cases[] = {
        {"random bytes", random_bytes, false, nullptr, nullptr, 1},
        {"zero bytes", std::string(4096, '\0'), false, "　　　　普通　　　  -1　    0.00",
         "　　　  -1　　　  0.00　　    0", 1},
        {"megabytes of digits", scrambled(std::string(3 << 20, '8')), false,
         "　　　　普通　　　  -1　    0.00", "　　　  -1　　　  0.00　　    0", 1},
        {"megabytes of unscrambled digits", std::string(3 << 20, '8') + "\n", false,
         "　　　　普通　　　  -1　    0.00", "　　　  -1　　　  0.00　　    0", 1},
        {"half a million records", records, false, "　　　　普通　　　   7　    8.00",
         "　　　   9　　　  8.00　　500000", 1},
        {"digits that overflow", scrambled("99999999999\n3\n"), false,
         "　　　　普通　　　   3　607876097.00", "　　　1215752191　　　607876097.00　　    2", 1},
        {"a folder", "", true, "　　　　普通　　　　―　　　　―", "　　　　―　　　　　―　　　　 0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* p : {"Save_data/log_normal_hands", "Save_data/log_normal_chain", "Save_data/Level5_Save"}) {
            fs::remove_all(p);
            if (c.folder) {
                fs::create_directory(p);
            } else {
                write_file(p, c.bytes);
            }
        }
        headless::reset();
        show_record_screen();
        ASSERT_EQ(headless::frames().size(), 1u);
        const headless::Frame& f = headless::frames()[0];
        EXPECT_EQ(f.texts.size(), 19u);
        for (const TextRecord& t : f.texts) {
            // A mean taken as 0 / 0 would print as nan. This also covers the random bytes, whose
            // rows have no fixed expectation.
            EXPECT_EQ(t.text.find("nan"), std::string::npos) << t.text;
            EXPECT_EQ(t.text.find("inf"), std::string::npos) << t.text;
        }
        if (c.left) {
            EXPECT_EQ(text_at(f, 50, 214), sjis(c.left));
        }
        if (c.right) {
            EXPECT_EQ(text_at(f, 338, 214), sjis(c.right));
        }
        EXPECT_EQ(text_at(f, 339, 330), sjis(marks[4][c.mark]));
        EXPECT_EQ(text_at(f, 50, 198), sjis(hands_placeholder[0])) << "other rows unaffected";
    }
}

TEST_F(Record, UnreadableSaveFilesShowTheirPlaceholders) {
    append_practice_log(Hard, 20, 2, Won);
    write_file("Save_data/Level7_Save", "");
    mark_level_cleared(8);
    // Mode 0 leaves the files in place but denies reading, so the expected dashes come from the
    // failed read and not from absence.
    for (const char* p : {"Save_data/log_hard_hands", "Save_data/Level7_Save", "Save_data/Level8_Save"})
        chmod(p, 0);
    open_directory_to_all();
    // Root ignores file modes, so the screen has to run without privileges for the chmod to
    // matter. The lambda reports all its conditions as one bool.
    EXPECT_TRUE(run_unprivileged([] {
        headless::reset();
        show_record_screen();
        if (headless::frames().size() != 1) return false;
        const headless::Frame& f = headless::frames()[0];
        // The chain log stays readable, so the right half of the Hard row keeps its figures beside
        // a placeholder. Level 8 reads as never played although it was marked cleared.
        return text_at(f, 50, 230) == sjis(hands_placeholder[2]) &&
               text_at(f, 338, 230) == sjis("　　　   2　　　  2.00　　    1") &&
               text_at(f, 479, 330) == sjis("―") && text_at(f, 549, 330) == sjis("―");
    }));
}

}  // namespace
