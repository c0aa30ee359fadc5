// Each practice log stands alone: the record screen reads the hands log for
// the moves and the chain log for the chains and the wins, so a log takes
// its record whenever it can be written, whatever befalls the other, and a
// record that ends in a newline is never taken away. Two games saving at
// once wait for each other instead of cutting each other's records, a
// clear is never lost to a game of the same level ending beside it, and
// save files left by another user are taken over, not given up.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "modes/record.h"
#include "modes_fixture.h"
#include "rules/puzzle.h"

using namespace modes_test;

namespace {

std::string stored(const std::string& plain) {
    std::string s = plain;
    for (char& c : s) c = static_cast<char>(scramble_char(static_cast<uint8_t>(c)));
    return s;
}

std::string records_of(const std::vector<int>& numbers) {
    std::string plain;
    for (int n : numbers) plain += std::to_string(n) + "\n";
    return stored(plain);
}

const char* const hands_log = "Save_data/log_easy_hands";
const char* const chain_log = "Save_data/log_easy_chain";

// What the record screen shows for the Easy row: the hands log's fewest and
// mean moves, the chain log's best and mean chain and its number of games.
// A log that is missing (or no plain file) shows its placeholder, written
// here as a count of -1.
struct Row {
    int32_t fewest;
    double mean_moves;
    int32_t best;
    double mean_chain;
    int32_t wins;
    int32_t hands_count;
};

Row row_shown() {
    Row r{-1, 0, -1, 0, -1, -1};
    LogStats hands, chain;
    if (file_size_code(hands_log, 0) > 0 && read_log_stats(hands_log, &hands) == 0) {
        r.fewest = hands.least;
        r.mean_moves = log_mean(hands);
        r.hands_count = hands.count;
    }
    if (file_size_code(chain_log, 0) > 0 && read_log_stats(chain_log, &chain) == 0) {
        r.best = chain.most;
        r.mean_chain = log_mean(chain);
        r.wins = chain.count;
    }
    return r;
}

// The figures of a row from the records each log should hold.
Row row_of(const std::vector<int>* hands, const std::vector<int>* chain) {
    Row r{-1, 0, -1, 0, -1, -1};
    auto mean = [](const std::vector<int>& v) {
        double sum = 0;
        for (int n : v) sum += n;
        return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
    };
    if (hands != nullptr) {
        r.fewest = hands->empty() ? -1 : *std::min_element(hands->begin(), hands->end());
        r.mean_moves = mean(*hands);
        r.hands_count = static_cast<int32_t>(hands->size());
    }
    if (chain != nullptr) {
        r.best = chain->empty() ? -1 : *std::max_element(chain->begin(), chain->end());
        r.mean_chain = mean(*chain);
        r.wins = static_cast<int32_t>(chain->size());
    }
    return r;
}

void expect_row(const Row& got, const Row& want) {
    EXPECT_EQ(got.fewest, want.fewest);
    EXPECT_NEAR(got.mean_moves, want.mean_moves, 1e-9);
    EXPECT_EQ(got.hands_count, want.hands_count);
    EXPECT_EQ(got.best, want.best);
    EXPECT_NEAR(got.mean_chain, want.mean_chain, 1e-9);
    EXPECT_EQ(got.wins, want.wins);
}

// The save of a won game, in a child process that runs as the ordinary
// user when asked, and is killed between its two logs when asked.
struct SaveRun {
    int32_t moves, chain;
    bool as_player;
    bool killed_between_logs;
};

bool save_in_child(const SaveRun& run) {
    pid_t pid = fork();
    if (pid == 0) {
        if (run.as_player && geteuid() == 0 && setuid(65534) != 0) _exit(3);
        if (run.killed_between_logs) {
            save_pause = [](SavePoint p) {
                if (p == SavePoint::BetweenLogs) raise(SIGKILL);
            };
        }
        append_practice_log(Easy, run.moves, run.chain, Won);
        _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
    if (run.killed_between_logs) return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class LoneLogs : public ModesTest {
protected:
    void SetUp() override {
        ModesTest::SetUp();
        open_directory_to_all();
        chmod("Save_data", 0777);
        if (geteuid() == 0) {
            fs::remove("Save_data");
            fs::create_directory("Save_data");
            // A small disk of its own, so that it can be filled.
            if (mount("tmpfs", "Save_data", "tmpfs", 0, "size=64k,mode=0777") == 0) mounted_ = true;
        }
    }
    void TearDown() override {
        if (mounted_) umount2((dir_ / "Save_data").c_str(), MNT_DETACH);
        ModesTest::TearDown();
    }
    // Takes every byte left on the disk.
    static void fill_disk() {
        std::ofstream out("Save_data/filler", std::ios::binary | std::ios::app);
        std::string block(4096, 'f');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) out.flush();
        out.close();
        std::ofstream one("Save_data/filler", std::ios::binary | std::ios::app);
        while (one.put('f')) one.flush();
    }
    bool mounted_ = false;
};

// Two won games are on disk (10 moves with chain 1, 11 moves with chain 2)
// unless the row says otherwise; then something befalls the logs, and one
// more game is won: 12 moves, chain 3. The table gives the bytes each log
// holds afterwards (nullptr: no log, or not a plain file) and so the row
// the record screen shows.
TEST_F(LoneLogs, EachLogKeepsEveryRecordAndTakesItsOwn) {
    // 2045 records of "1\n" and then "10\n" and "11\n": 4096 bytes, a log
    // that needs a new page of the disk for its next record.
    std::vector<int> page_of_ones(2045, 1);
    std::vector<int> full_page = page_of_ones;
    full_page.push_back(10);
    full_page.push_back(11);

    struct Case {
        const char* name;
        bool needs_small_disk;
        std::function<void()> befall;          // as root, after the two games
        SaveRun next;                          // the next won game
        std::vector<int> hands, chain;         // the records each log holds after it
        bool hands_is_log, chain_is_log;       // false: a folder there, shown as a placeholder
        std::vector<int> hands_before, chain_before;  // when not the two games
    };
    const Case cases[] = {
        {"a third game (3 moves, chain 4) killed between its two writes: the next game completes it",
         false, [] { ASSERT_TRUE(save_in_child({3, 4, false, true})); },
         {12, 3, false, false}, {10, 11, 3, 12}, {1, 2, 4, 3}, true, true, {}, {}},
        {"the chain log deleted",
         false, [] { fs::remove(chain_log); },
         {12, 3, false, false}, {10, 11, 12}, {3}, true, true, {}, {}},
        {"the hands log deleted",
         false, [] { fs::remove(hands_log); },
         {12, 3, false, false}, {12}, {1, 2, 3}, true, true, {}, {}},
        {"the chain log made read-only by the player",
         false,
         [] {
             for (const char* p : {hands_log, chain_log}) ASSERT_EQ(chown(p, 65534, 65534), 0);
             chmod(chain_log, 0444);
         },
         {12, 3, true, false}, {10, 11, 12}, {1, 2}, true, true, {}, {}},
        {"a folder in place of the hands log",
         false,
         [] {
             fs::remove(hands_log);
             fs::create_directory(hands_log);
         },
         {12, 3, false, false}, {}, {1, 2, 3}, false, true, {}, {}},
        {"a folder in place of the chain log",
         false,
         [] {
             fs::remove(chain_log);
             fs::create_directory(chain_log);
         },
         {12, 3, false, false}, {10, 11, 12}, {}, true, false, {}, {}},
        {"a half record at the end of the hands log",
         false, [] { std::ofstream(hands_log, std::ios::binary | std::ios::app) << stored("7"); },
         {12, 3, false, false}, {10, 11, 12}, {1, 2, 3}, true, true, {}, {}},
        {"a half record at the end of the chain log",
         false, [] { std::ofstream(chain_log, std::ios::binary | std::ios::app) << stored("45"); },
         {12, 3, false, false}, {10, 11, 12}, {1, 2, 3}, true, true, {}, {}},
        {"the disk full at the first write",
         true, [] { fill_disk(); },
         {12, 3, false, false}, full_page, {1, 2, 3}, true, true, full_page, {1, 2}},
        {"the disk full at the second write",
         true, [] { fill_disk(); },
         {12, 3, false, false}, {10, 11, 12}, full_page, true, true, {10, 11}, full_page},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_small_disk && !mounted_) {
            std::printf("skipped (needs root for a small disk): %s\n", c.name);
            continue;
        }
        std::error_code ec;
        for (const char* p : {hands_log, chain_log, "Save_data/filler"}) fs::remove_all(p, ec);
        const std::vector<int> hands_before = c.hands_before.empty() ? std::vector<int>{10, 11} : c.hands_before;
        const std::vector<int> chain_before = c.chain_before.empty() ? std::vector<int>{1, 2} : c.chain_before;
        write_file(hands_log, records_of(hands_before));
        write_file(chain_log, records_of(chain_before));
        c.befall();
        forget_reported_saves();
        ASSERT_TRUE(save_in_child(c.next));

        if (c.hands_is_log) {
            EXPECT_EQ(read_file(hands_log), records_of(c.hands));
        }
        if (c.chain_is_log) {
            EXPECT_EQ(read_file(chain_log), records_of(c.chain));
        }
        EXPECT_EQ(fs::is_directory(hands_log), !c.hands_is_log);
        EXPECT_EQ(fs::is_directory(chain_log), !c.chain_is_log);
        expect_row(row_shown(), row_of(c.hands_is_log ? &c.hands : nullptr, c.chain_is_log ? &c.chain : nullptr));
    }
}

// The example of a player's best game: 10 and 11 moves saved, a game of 3
// moves killed between its two writes; the screen shows fewest 3 at once
// and still after the next win, which has completed the killed game's
// chain record: four games on both sides of the row.
TEST_F(LoneLogs, TheBestGameSurvivesTheNextWin) {
    append_practice_log(Easy, 10, 1, Won);
    append_practice_log(Easy, 11, 1, Won);
    ASSERT_TRUE(save_in_child({3, 2, false, true}));
    Row r = row_shown();
    EXPECT_EQ(r.fewest, 3);
    EXPECT_DOUBLE_EQ(r.mean_moves, 8.0);
    append_practice_log(Easy, 12, 1, Won);
    r = row_shown();
    EXPECT_EQ(r.fewest, 3);
    EXPECT_DOUBLE_EQ(r.mean_moves, 9.0);
    EXPECT_EQ(r.hands_count, 4);
    EXPECT_EQ(r.wins, 4);
    EXPECT_DOUBLE_EQ(r.mean_chain, 1.25);
}

// ---- Two games at once -------------------------------------------------------------

// Runs fn in a child process; returns its pid.
pid_t start_child(const std::function<void()>& fn) {
    pid_t pid = fork();
    if (pid == 0) {
        fn();
        _exit(0);
    }
    return pid;
}

bool ended_well(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(LoneLogs, AGameSlowInsideItsSaveIsWaitedFor) {
    write_file(hands_log, records_of({10}));
    write_file(chain_log, records_of({1}));
    // The first game holds each log for 3 s once it has it: a slow disk.
    const pid_t slow = start_child([] {
        save_pause = [](SavePoint p) {
            if (p == SavePoint::LogLocked) std::this_thread::sleep_for(std::chrono::seconds(3));
        };
        append_practice_log(Easy, 20, 2, Won);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t quick = start_child([] { append_practice_log(Easy, 1, 5, Won); });
    ASSERT_TRUE(ended_well(quick));
    const auto waited = std::chrono::steady_clock::now() - t0;
    ASSERT_TRUE(ended_well(slow));
    EXPECT_GE(waited, std::chrono::milliseconds(2000)) << "the second game waited for the first";
    // Both records in both logs, each whole, each game's pair in step.
    EXPECT_EQ(read_file(hands_log), records_of({10, 20, 1}));
    EXPECT_EQ(read_file(chain_log), records_of({1, 2, 5}));
}

TEST_F(LoneLogs, AClearAndALossOfOneLevelEndingTogetherKeepTheClear) {
    // 200 rounds: one game clears level 5 while another, on the same
    // folder, ends the same level without winning. Small random pauses
    // inside both saves let every order of their file calls happen.
    std::mt19937 rng(77);
    const std::string token = clear_token(5);
    const char* marker = level_marker_path(5);
    for (int round = 0; round < 200; ++round) {
        std::error_code ec;
        fs::remove(marker, ec);
        if (round % 3 == 1) write_file(marker, "");  // played before
        const unsigned win_seed = static_cast<unsigned>(rng()), loss_seed = static_cast<unsigned>(rng());
        static unsigned pause_seed;
        const pid_t won = start_child([win_seed] {
            pause_seed = win_seed;
            save_pause = [](SavePoint) { usleep(rand_r(&pause_seed) % 2000); };
            mark_level_cleared(5);
        });
        const pid_t lost = start_child([loss_seed] {
            pause_seed = loss_seed;
            save_pause = [](SavePoint) { usleep(rand_r(&pause_seed) % 2000); };
            usleep(rand_r(&pause_seed) % 1000);
            mark_level_played(5);
        });
        ASSERT_TRUE(ended_well(won));
        ASSERT_TRUE(ended_well(lost));
        ASSERT_EQ(read_file(marker), token) << "round " << round;
        ASSERT_EQ(listing("Save_data"), std::vector<std::string>{"Level5_Save"}) << "round " << round;
    }
}

// ---- Files of another user ------------------------------------------------------------

TEST_F(LoneLogs, AnotherUsersFilesAreTakenOverAndThePlayersOwnReadOnlyLogIsKept) {
    if (geteuid() != 0) GTEST_SKIP() << "files of another user need root to make";
    // A start as root left its files in the player's folder.
    ASSERT_EQ(chown("Save_data", 65534, 65534), 0);
    write_file(hands_log, records_of({10, 11}));
    write_file(chain_log, records_of({1, 2}) + stored("9"));
    write_file("Save_data/Level2_Save", "");
    for (const char* p : {hands_log, chain_log, "Save_data/Level2_Save"}) chmod(p, 0644);
    // The player's own read-only log of another difficulty.
    write_file("Save_data/log_hard_hands", records_of({40}));
    write_file("Save_data/log_hard_chain", records_of({4}));
    for (const char* p : {"Save_data/log_hard_hands", "Save_data/log_hard_chain"})
        ASSERT_EQ(chown(p, 65534, 65534), 0);
    chmod("Save_data/log_hard_hands", 0444);

    testing::internal::CaptureStderr();
    EXPECT_TRUE(run_unprivileged([] {
        append_practice_log(Easy, 12, 3, Won);
        append_practice_log(Easy, 7, 4, Won);
        mark_level_cleared(2);
        append_practice_log(Hard, 50, 5, Won);
        append_practice_log(Hard, 51, 6, Won);
        return true;
    }));
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_EQ(read_file(hands_log), records_of({10, 11, 12, 7}));
    EXPECT_EQ(read_file(chain_log), records_of({1, 2, 3, 4})) << "the half record cut, as always";
    EXPECT_EQ(read_file("Save_data/Level2_Save"), clear_token(2));
    for (const char* p : {hands_log, chain_log, "Save_data/Level2_Save"}) {
        struct stat st;
        ASSERT_EQ(stat(p, &st), 0);
        EXPECT_EQ(st.st_uid, 65534u) << p << " is the player's now";
    }
    EXPECT_EQ(read_file("Save_data/log_hard_hands"), records_of({40})) << "as the player left it";
    EXPECT_EQ(read_file("Save_data/log_hard_chain"), records_of({4, 5, 6}));
    EXPECT_EQ(listing("Save_data"), (std::vector<std::string>{"Level2_Save", "log_easy_chain", "log_easy_hands",
                                                               "log_hard_chain", "log_hard_hands"}));

    // Each file is named once, with what happened to it.
    const std::string expected =
        "tamafuri: Save_data/log_easy_hands belonged to another user and could not be written; saved into a file "
        "of your own in its place\n"
        "tamafuri: Save_data/log_easy_chain belonged to another user and could not be written; saved into a file "
        "of your own in its place\n"
        "tamafuri: Save_data/Level2_Save belonged to another user and could not be written; saved into a file of "
        "your own in its place\n"
        "tamafuri: Save_data/log_hard_hands was not saved: the file is read-only\n";
    EXPECT_EQ(said, expected);
}

TEST_F(LoneLogs, AFileThatCannotBeWrittenAtAllIsNamedWithItsReason) {
    if (geteuid() != 0) GTEST_SKIP() << "files of another user need root to make";
    // Another user's files in a folder the player may not write either.
    write_file(hands_log, records_of({10}));
    write_file("Save_data/Level4_Save", "");
    chmod(hands_log, 0644);
    chmod("Save_data/Level4_Save", 0644);
    chmod("Save_data", 0755);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(run_unprivileged([] {
        append_practice_log(Easy, 12, 3, Won);
        mark_level_cleared(4);
        return true;
    }));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(hands_log), records_of({10}));
    EXPECT_EQ(read_file("Save_data/Level4_Save"), "");
    EXPECT_EQ(said,
              "tamafuri: Save_data/log_easy_hands was not saved: Permission denied\n"
              "tamafuri: Save_data/log_easy_chain was not saved: Permission denied\n"
              "tamafuri: Save_data/Level4_Save was not saved: Permission denied\n");
}

// ---- Unfinished last lines -------------------------------------------------------------

// A log may end in digits without a newline (a loaded archive, a hand
// edit), of any length: the next win is counted on its own, the digits are
// kept beside the log, and the row shows the figures of the records.
TEST_F(LoneLogs, ALongTailOfDigitsNeverJoinsTheNextWin) {
    for (size_t digits : {size_t{17}, size_t{40}, size_t{3000}, size_t{20000}}) {
        SCOPED_TRACE(digits);
        std::error_code ec;
        for (const char* p : {hands_log, chain_log, "Save_data/log_easy_hands.tail"}) fs::remove(p, ec);
        const std::string tail = stored(std::string(digits, '9'));
        write_file(hands_log, records_of({12}) + tail);
        write_file(chain_log, records_of({3}));
        forget_reported_saves();
        testing::internal::CaptureStderr();
        append_practice_log(Easy, 5, 2, Won);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(read_file(hands_log), records_of({12, 5}));
        EXPECT_EQ(read_file(chain_log), records_of({3, 2}));
        EXPECT_TRUE(read_file("Save_data/log_easy_hands.tail") == tail + stored("\n")) << "the digits are kept";
        EXPECT_NE(said.find("moved to Save_data/log_easy_hands.tail"), std::string::npos) << said;
        const std::vector<int> hands = {12, 5}, chain = {3, 2};
        expect_row(row_shown(), row_of(&hands, &chain));
        const Row r = row_shown();
        EXPECT_EQ(r.fewest, 5);
        EXPECT_DOUBLE_EQ(r.mean_moves, 8.5);
        EXPECT_EQ(r.wins, 2);
    }
}

// ---- A log held by another program -------------------------------------------------------

TEST_F(LoneLogs, AHeldLogIsWaitedForWhileTheWindowAnswersAndTheRecordIsKeptWhenItCloses) {
    write_file(hands_log, records_of({10}));
    write_file(chain_log, records_of({1}));
    // Another program holds the chain log (any program that can read it
    // may): the game waits, handling the window's messages, until the
    // window is closed 3 s (of the kit's time) into the wait.
    const int holder = open(chain_log, O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    headless::close_window(600);
    testing::internal::CaptureStderr();
    const int32_t t0 = now_ms(0);
    append_practice_log(Easy, 12, 3, Won);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(headless::window_closed());
    EXPECT_GE(elapsed_since(t0), 600) << "the kit's messages were handled while waiting";
    EXPECT_LT(elapsed_since(t0), 800) << "the close was taken at once";
    EXPECT_EQ(read_file(hands_log), records_of({10})) << "nothing written while the other log is held";
    EXPECT_EQ(read_file(chain_log), records_of({1}));
    EXPECT_NE(said.find("tamafuri: Save_data/log_easy_chain is held by another program; the game waits"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("the next start saves it"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    // While the chain log is still held, the record screen completes what
    // it can, the hands log, without waiting.
    finish_practice_records();
    EXPECT_EQ(read_file(hands_log), records_of({10, 12}));
    EXPECT_EQ(read_file(chain_log), records_of({1}));
    close(holder);
    // Let go: the next start completes the record, once.
    tidy_save_folder();
    tidy_save_folder();
    EXPECT_EQ(read_file(hands_log), records_of({10, 12}));
    EXPECT_EQ(read_file(chain_log), records_of({1, 3}));
    EXPECT_EQ(listing("Save_data"), (std::vector<std::string>{"log_easy_chain", "log_easy_hands"}));
}

// ---- Another user's huge log ---------------------------------------------------------------

// The bytes a child reads and writes while it saves one won game as the
// player, in a folder where root left its logs.
struct SaveCost {
    long long read, written;
    bool ok;
};

long long io_count(const char* field) {
    std::ifstream in("/proc/self/io");
    std::string name;
    long long value;
    while (in >> name >> value)
        if (name == field) return value;
    return -1;
}

SaveCost cost_of_a_save_as_player() {
    int fds[2];
    if (pipe(fds) != 0) return {0, 0, false};
    const pid_t pid = fork();
    if (pid == 0) {
        if (setuid(65534) != 0) _exit(3);
        const long long r0 = io_count("rchar:"), w0 = io_count("wchar:");
        append_practice_log(Easy, 12, 3, Won);
        const long long cost[2] = {io_count("rchar:") - r0, io_count("wchar:") - w0};
        _exit(write(fds[1], cost, sizeof cost) == sizeof cost ? 0 : 1);
    }
    close(fds[1]);
    long long cost[2] = {-1, -1};
    const bool got = read(fds[0], cost, sizeof cost) == sizeof cost;
    close(fds[0]);
    int status = 0;
    const bool ended = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return {cost[0], cost[1], got && ended};
}

TEST_F(LoneLogs, AnotherUsersHugeLogCostsNoMoreThanASmallOneAndItsRecordWaits) {
    if (geteuid() != 0) GTEST_SKIP() << "files of another user need root to make";
    // Not on the small disk: a folder of its own beside it.
    fs::create_directory("big");
    ASSERT_EQ(chdir("big"), 0);
    fs::create_directory("Save_data");
    ASSERT_EQ(chown("Save_data", 65534, 65534), 0);
    // First a small log of root's: it is copied into one of the player's own.
    write_file(hands_log, records_of({10}));
    write_file(chain_log, records_of({1}));
    forget_reported_saves();
    testing::internal::CaptureStderr();
    const SaveCost small = cost_of_a_save_as_player();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(small.ok);
    EXPECT_EQ(read_file(hands_log), records_of({10, 12}));

    // Then a 2 GiB sparse log of root's: far more than the game reads.
    fs::remove(hands_log);
    const int fd = open(hands_log, O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 2LL << 30), 0);
    close(fd);
    write_file(chain_log, records_of({1}));
    chmod(chain_log, 0644);
    struct stat before;
    ASSERT_EQ(stat(hands_log, &before), 0);
    testing::internal::CaptureStderr();
    const SaveCost big = cost_of_a_save_as_player();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(big.ok);
    EXPECT_LE(big.read, small.read + 4096);
    EXPECT_LE(big.written, small.written + 4096);
    struct stat after;
    ASSERT_EQ(stat(hands_log, &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "left in place";
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_blocks, before.st_blocks);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(read_file(chain_log), records_of({1, 3})) << "the other log takes its record";
    EXPECT_NE(said.find("Save_data/log_easy_hands belongs to another user and holds more than the 16 MiB"),
              std::string::npos)
        << said;
    // The record waits in the journal until the log can take it: once the
    // player has put it right (here: moved it away), a start adds it.
    std::vector<std::string> names = listing("Save_data");
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[2].rfind("tamafuri-journal.", 0), 0u);
    fs::remove(hands_log);
    tidy_save_folder();
    EXPECT_EQ(read_file(hands_log), records_of({12}));
    EXPECT_EQ(read_file(chain_log), records_of({1, 3})) << "not twice";
    EXPECT_EQ(listing("Save_data"), (std::vector<std::string>{"log_easy_chain", "log_easy_hands"}));
}

}  // namespace
