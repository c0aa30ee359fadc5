// A game killed at any moment while it saves keeps every record it had
// finished writing, and a cleared level stays cleared. A record cut short
// (a full disk, a file-size limit, a kill between the two logs) never
// leaves a number that was not played, and no whole record is ever taken
// away: each log keeps every record it was given.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "rules/puzzle.h"
#include "screens/app_state.h"
#include "save/save_data.h"

namespace fs = std::filesystem;

namespace {

std::vector<int32_t> read_log(const char* path, int* count) {
    int32_t code = file_size_code(path);
    std::vector<char> text(static_cast<size_t>(code > 0 ? code : 1), 0);
    std::vector<int32_t> slots(text.size() + 1, 0);
    *count = 0;
    if (code > 0 && read_text_file(path, text.data(), text.size()) == 0) *count = parse_log(text.data(), slots.data());
    return slots;
}

std::string read_all(const char* path) {
    int32_t code = file_size_code(path);
    if (code <= 0) return "<missing>";
    std::vector<char> text(static_cast<size_t>(code), 0);
    if (read_text_file(path, text.data(), text.size()) != 0) return "<unreadable>";
    return std::string(text.data());
}

// The child saves in a loop and reports each finished round on the pipe:
// round i appends i moves and i % 7 chain to the Easy logs, then marks
// levels 1 to 8 cleared again.
[[noreturn]] void save_forever(int report_fd) {
    for (uint32_t i = 0;; ++i) {
        append_practice_log(Easy, static_cast<int32_t>(i), static_cast<int32_t>(i % 7), Won);
        for (uint8_t level = 1; level <= level_count; ++level) mark_level_cleared(level);
        if (write(report_fd, &i, sizeof i) != sizeof i) _exit(1);
    }
}

TEST(CrashSafety, KilledWhileSavingKeepsFinishedRecordsAndClears) {
    fs::path old_dir = fs::current_path();
    char tmpl[] = "/tmp/tamafuri-crash-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    fs::current_path(dir);
    fs::create_directory("Save_data");
    for (uint8_t level = 1; level <= level_count; ++level) mark_level_cleared(level);

    std::mt19937 rng(12345);
    for (int kill_round = 0; kill_round < 25; ++kill_round) {
        // Each child starts with empty logs; the markers carry over, cleared.
        fs::remove(practice_log_path(Easy, false));
        fs::remove(practice_log_path(Easy, true));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            save_forever(fds[1]);
        }
        close(fds[1]);
        usleep(std::uniform_int_distribution<int>(200, 8000)(rng));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));

        int64_t done = 0;
        uint32_t round;
        while (read(fds[0], &round, sizeof round) == sizeof round) done = round + 1;
        close(fds[0]);

        // Every finished round's record is there, in order, in both logs; the
        // round that was cut off may have left its record in one log only.
        int hands_count = 0, chain_count = 0;
        std::vector<int32_t> hands = read_log(practice_log_path(Easy, false), &hands_count);
        std::vector<int32_t> chain = read_log(practice_log_path(Easy, true), &chain_count);
        ASSERT_GE(hands_count, done);
        ASSERT_GE(chain_count, done);
        EXPECT_LE(hands_count, done + 1);
        EXPECT_LE(chain_count, done + 1);
        for (int64_t i = 0; i < done; ++i) {
            ASSERT_EQ(hands[static_cast<size_t>(i)], i) << "record " << i;
            ASSERT_EQ(chain[static_cast<size_t>(i)], i % 7) << "record " << i;
        }
        for (uint8_t level = 1; level <= level_count; ++level)
            ASSERT_EQ(read_all(level_marker_path(level)), clear_token(level)) << "level " << int(level);

        // The next start completes the cut-off round's record wherever it
        // reached one log, and clears away the temporary files of the
        // markers: both logs agree, and nothing but the records is left.
        tidy_save_folder();
        hands = read_log(practice_log_path(Easy, false), &hands_count);
        chain = read_log(practice_log_path(Easy, true), &chain_count);
        ASSERT_EQ(hands_count, chain_count) << "round " << kill_round;
        ASSERT_TRUE(hands_count == done || hands_count == done + 1) << "round " << kill_round;
        if (hands_count == done + 1) {
            EXPECT_EQ(hands[static_cast<size_t>(done)], done);
            EXPECT_EQ(chain[static_cast<size_t>(done)], done % 7);
        }
        for (const auto& e : fs::directory_iterator("Save_data")) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name.rfind("log_easy_", 0) == 0 || (name.rfind("Level", 0) == 0 && name.size() == 11))
                << "left behind: " << name;
        }

        // The next won game: each log holds the games that were played, in
        // order, every whole record kept, and this game last.
        const int32_t next_moves = 100000 + kill_round, next_chain = 50 + kill_round;
        const int hands_before = hands_count, chain_before = chain_count;
        append_practice_log(Easy, next_moves, next_chain, Won);
        hands = read_log(practice_log_path(Easy, false), &hands_count);
        chain = read_log(practice_log_path(Easy, true), &chain_count);
        ASSERT_EQ(hands_count, hands_before + 1) << "round " << kill_round;
        ASSERT_EQ(chain_count, chain_before + 1) << "round " << kill_round;
        for (int i = 0; i + 1 < hands_count; ++i) ASSERT_EQ(hands[static_cast<size_t>(i)], i) << "record " << i;
        for (int i = 0; i + 1 < chain_count; ++i) ASSERT_EQ(chain[static_cast<size_t>(i)], i % 7) << "record " << i;
        ASSERT_EQ(hands[static_cast<size_t>(hands_count - 1)], next_moves);
        ASSERT_EQ(chain[static_cast<size_t>(chain_count - 1)], next_chain);
    }
    fs::current_path(old_dir);
    fs::remove_all(dir);
}

// ---- Records cut short ---------------------------------------------------------------

std::string file_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<none>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put_file(const char* path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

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

// The records of a log as the record screen reads them.
std::vector<int32_t> numbers_in(const char* path) {
    int count = 0;
    std::vector<int32_t> slots = read_log(path, &count);
    slots.resize(static_cast<size_t>(count));
    return slots;
}

class CutRecords : public ::testing::Test {
protected:
    void SetUp() override {
        old_dir_ = fs::current_path();
        char tmpl[] = "/tmp/tamafuri-cut-XXXXXX";
        dir_ = mkdtemp(tmpl);
        fs::current_path(dir_);
        fs::create_directory("Save_data");
    }
    void TearDown() override {
        fs::current_path(old_dir_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path old_dir_, dir_;
};

// Saves one won Easy game in a child process whose files may not grow past
// `limit` bytes. With SIGXFSZ at its default a write starting at the limit
// kills the child there, as a crash would; ignored, the write just fails.
// Returns the signal that ended the child, or 0 when it ended normally.
int save_under_limit(rlim_t limit, bool ignore_signal, int32_t moves, int32_t chain) {
    pid_t pid = fork();
    if (pid == 0) {
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        signal(SIGXFSZ, ignore_signal ? SIG_IGN : SIG_DFL);
        struct rlimit size = {limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(3);
        append_practice_log(Easy, moves, chain, Won);
        _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    if (WIFSIGNALED(status)) return WTERMSIG(status);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

TEST_F(CutRecords, ACutRecordNeverJoinsTheNextOne) {
    // Before: hands and chain logs of a hundred games (1 move, chain 1000
    // each), 200 and 500 bytes, larger than the journal a save writes
    // first, so that the limit falls inside the logs. The child saves a game
    // of 12345 moves and chain 20000 ("12345\n" and "20000\n", 6 bytes
    // each) under a size limit; then this process saves a game of 5 moves
    // and chain 2, which first completes what a killed child left in its
    // journal.
    const std::vector<int> hands_before(100, 1), chain_before(100, 1000);
    auto plus = [](std::vector<int> v, std::initializer_list<int> more) {
        v.insert(v.end(), more);
        return v;
    };
    struct Case {
        const char* name;
        rlim_t limit;
        bool ignore_signal;
        int killed_by;  // the signal that ends the child, or 0
        std::vector<int> hands_after_cut, chain_after_cut;
        std::vector<int> hands_next, chain_next;  // after the next game
    } cases[] = {
        {"hands record cut short", 202, true, 0, hands_before, chain_before, plus(hands_before, {5}),
         plus(chain_before, {2})},
        {"hands record refused", 200, true, 0, hands_before, chain_before, plus(hands_before, {5}),
         plus(chain_before, {2})},
        {"chain record cut short: the hands record stays", 503, true, 0, plus(hands_before, {12345}), chain_before,
         plus(hands_before, {12345, 5}), plus(chain_before, {2})},
        {"chain record refused: the hands record stays", 500, true, 0, plus(hands_before, {12345}), chain_before,
         plus(hands_before, {12345, 5}), plus(chain_before, {2})},
        {"killed between the two logs: the next game completes the chain log", 500, false, SIGXFSZ,
         plus(hands_before, {12345}), chain_before, plus(hands_before, {12345, 5}), plus(chain_before, {20000, 2})},
        {"killed at the hands log: the next game completes both", 200, false, SIGXFSZ, hands_before, chain_before,
         plus(hands_before, {12345, 5}), plus(chain_before, {20000, 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put_file(practice_log_path(Easy, false), records_of(hands_before));
        put_file(practice_log_path(Easy, true), records_of(chain_before));
        ASSERT_EQ(save_under_limit(c.limit, c.ignore_signal, 12345, 20000), c.killed_by);
        EXPECT_EQ(file_bytes(practice_log_path(Easy, false)), records_of(c.hands_after_cut));
        EXPECT_EQ(file_bytes(practice_log_path(Easy, true)), records_of(c.chain_after_cut));

        append_practice_log(Easy, 5, 2, Won);
        EXPECT_EQ(file_bytes(practice_log_path(Easy, false)), records_of(c.hands_next));
        EXPECT_EQ(file_bytes(practice_log_path(Easy, true)), records_of(c.chain_next));
        EXPECT_EQ(fs::directory_iterator("Save_data") == fs::directory_iterator(), false);
        for (const auto& e : fs::directory_iterator("Save_data"))
            EXPECT_EQ(e.path().filename().string().rfind("log_easy_", 0), 0u) << "left behind: " << e.path();
    }
}

// What a save can meet before it is done: killed at any one of its steps,
// one log a folder, a log held by another program while the window is
// closed. Before: two games (10 and 11 moves, chains 1 and 2). The save of
// a game of 12 moves and chain 3 runs in a child; then the next start
// (tidy_save_folder, as the game's start-up) runs here. Afterwards both
// logs hold the game exactly once, after every record they had.
TEST_F(CutRecords, ASaveCutOffAtAnyStepIsCompletedByTheNextStart) {
    enum class Fault { None, HandsFolder, HandsHeld, ChainHeld };
    struct Case {
        const char* name;
        SavePoint point;  // where the child is killed
        int nth;          // at the nth time it gets there; 0: never killed
        Fault fault;
    } cases[] = {
        {"killed once the journal is written", SavePoint::JournalWritten, 1, Fault::None},
        {"killed with the hands log locked", SavePoint::LogLocked, 1, Fault::None},
        {"killed with both logs locked", SavePoint::LogLocked, 2, Fault::None},
        {"killed with both logs ready", SavePoint::AllLocked, 1, Fault::None},
        {"killed between the two logs", SavePoint::BetweenLogs, 1, Fault::None},
        {"killed after both logs, before the journal goes", SavePoint::AllWritten, 1, Fault::None},
        {"not killed", SavePoint::AllWritten, 0, Fault::None},
        {"a folder in place of the hands log", SavePoint::AllWritten, 0, Fault::HandsFolder},
        {"a folder in place of the hands log, killed before the journal goes", SavePoint::AllWritten, 1,
         Fault::HandsFolder},
        {"the hands log held by another program, the window closed", SavePoint::AllWritten, 0, Fault::HandsHeld},
        {"the chain log held by another program, the window closed", SavePoint::AllWritten, 0, Fault::ChainHeld},
    };
    const char* hands = practice_log_path(Easy, false);
    const char* chain = practice_log_path(Easy, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("Save_data");
        fs::create_directory("Save_data");
        put_file(hands, records_of({10, 11}));
        put_file(chain, records_of({1, 2}));
        if (c.fault == Fault::HandsFolder) {
            fs::remove(hands);
            fs::create_directory(hands);
        }
        int holder = -1;
        if (c.fault == Fault::HandsHeld || c.fault == Fault::ChainHeld) {
            holder = open(c.fault == Fault::HandsHeld ? hands : chain, O_RDONLY);
            ASSERT_EQ(flock(holder, LOCK_EX), 0);
        }
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            static SavePoint kill_at;
            static int kill_nth;
            kill_at = c.point;
            kill_nth = c.nth;
            save_pause = [](SavePoint p) {
                if (p == kill_at && --kill_nth == 0) raise(SIGKILL);
            };
            // A held log is waited for until the window closes.
            headless::reset();
            headless::close_window(500);
            append_practice_log(Easy, 12, 3, Won);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (c.nth > 0) {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        if (holder >= 0) {
            EXPECT_EQ(file_bytes(c.fault == Fault::HandsHeld ? hands : chain),
                      c.fault == Fault::HandsHeld ? records_of({10, 11}) : records_of({1, 2}))
                << "nothing written while it was held";
            close(holder);
        }

        tidy_save_folder();
        if (c.fault == Fault::HandsFolder) {
            EXPECT_TRUE(fs::is_directory(hands));
        } else {
            EXPECT_EQ(file_bytes(hands), records_of({10, 11, 12}));
        }
        EXPECT_EQ(file_bytes(chain), records_of({1, 2, 3}));
        for (const auto& e : fs::directory_iterator("Save_data"))
            EXPECT_EQ(e.path().filename().string().rfind("log_easy_", 0), 0u) << "left behind: " << e.path();
        // And a start after that changes nothing more.
        tidy_save_folder();
        EXPECT_EQ(file_bytes(chain), records_of({1, 2, 3}));
        if (c.fault != Fault::HandsFolder) {
            EXPECT_EQ(file_bytes(hands), records_of({10, 11, 12}));
        }
    }
}

TEST_F(CutRecords, TemporaryFilesLeftByEndedGamesGoAtTheNextStart) {
    // Killed games left temporary files of the game's naming beside the
    // markers, a log, and a level pack's marker; a game saving right now
    // holds one of its own; the player keeps copies of theirs.
    fs::create_directories("Save_data/packs/0123456789abcdef");
    put_file(level_marker_path(3), clear_token(3));
    const std::vector<std::string> left = {"Save_data/Level3_Save.aB3xYz", "Save_data/Level8_Save.Q1w2E3",
                                           "Save_data/log_easy_hands.ZZ9zz9",
                                           "Save_data/packs/0123456789abcdef/Level1_Save.k4Lm0P"};
    const std::vector<std::string> kept = {"Save_data/Level3_Save.backup", "Save_data/Level3_Save.Ab1",
                                           "Save_data/notes.aB3xYz", "Save_data/Level5_Save.Running1"};
    for (const std::string& p : left) put_file(p.c_str(), "half a token");
    for (const std::string& p : kept) put_file(p.c_str(), "mine");
    put_file("Save_data/Level5_Save.Run5ng", "being written");
    const int running = open("Save_data/Level5_Save.Run5ng", O_RDONLY);
    ASSERT_EQ(flock(running, LOCK_EX), 0);
    tidy_save_folder();
    for (const std::string& p : left) EXPECT_FALSE(fs::exists(p)) << p;
    for (const std::string& p : kept) EXPECT_EQ(file_bytes(p.c_str()), "mine") << p;
    EXPECT_EQ(file_bytes("Save_data/Level5_Save.Run5ng"), "being written") << "a running save's file stays";
    EXPECT_EQ(file_bytes(level_marker_path(3)), clear_token(3));
    close(running);
    tidy_save_folder();
    EXPECT_FALSE(fs::exists("Save_data/Level5_Save.Run5ng")) << "gone once its game has ended";
}

TEST_F(CutRecords, FirstGameThatCannotBeSavedLeavesNoEmptyLogs) {
    // No log yet and no room at all: no empty log is left behind, which the
    // record screen would show as a row of -1.
    ASSERT_EQ(save_under_limit(0, true, 12, 3), 0);
    EXPECT_FALSE(fs::exists(practice_log_path(Easy, false)));
    EXPECT_FALSE(fs::exists(practice_log_path(Easy, true)));
    // Room for the hands record only: the hands log keeps it, and no empty
    // chain log is left.
    ASSERT_EQ(save_under_limit(2, true, 1, 30), 0);
    EXPECT_EQ(file_bytes(practice_log_path(Easy, false)), records_of({1}));
    EXPECT_FALSE(fs::exists(practice_log_path(Easy, true)));
}

TEST_F(CutRecords, HalfRecordsAreCutAndEveryWholeRecordIsKept) {
    // What older versions or a crash could leave: the next won game (5
    // moves, chain 2) cuts off the half records; a record without a
    // partner in the other log is a game that was played, and stays.
    struct Case {
        const char* name;
        std::string hands, chain;
        std::vector<int32_t> hands_after, chain_after;
    } cases[] = {
        {"a digit without its newline (the disk was full)", records_of({5}) + stored("1"), records_of({2}),
         {5, 5}, {2, 2}},
        {"hands one game ahead", records_of({5, 7}), records_of({2}), {5, 7, 5}, {2, 2}},
        {"chain one game ahead", records_of({5}), records_of({2, 3}), {5, 5}, {2, 3, 2}},
        {"both half-written", records_of({9}) + stored("12"), records_of({4}) + stored("3"), {9, 5}, {4, 2}},
        {"only a half record", stored("44"), "", {5}, {2}},
        {"logs in step", records_of({8, 9}), records_of({1, 1}), {8, 9, 5}, {1, 1, 2}},
        {"chain log emptied by hand", records_of({8, 9, 7}), "", {8, 9, 7, 5}, {2}},
        // Longer than any record without a newline: not a half record of
        // the game's making, and left as it is.
        {"a long tail without a newline", records_of({4}) + stored(std::string(40, 'x')), records_of({1}),
         {4, 5}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put_file(practice_log_path(Easy, false), c.hands);
        put_file(practice_log_path(Easy, true), c.chain);
        append_practice_log(Easy, 5, 2, Won);
        EXPECT_EQ(numbers_in(practice_log_path(Easy, false)), c.hands_after);
        EXPECT_EQ(numbers_in(practice_log_path(Easy, true)), c.chain_after);
        EXPECT_EQ(file_bytes(practice_log_path(Easy, false)).back(), stored("\n")[0]);
    }
}

TEST_F(CutRecords, GamesSavingIntoOneFolderAtOnceTakeTurns) {
    // Four games win 150 games each at the same moments; game k always has
    // k + 10 moves and a best chain of k + 1. Every record is whole, the
    // logs agree, and record i of both logs comes from the same game.
    const int games = 4, wins = 150;
    std::vector<pid_t> children;
    for (int k = 0; k < games; ++k) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < wins; ++i) append_practice_log(Hard, k + 10, k + 1, Won);
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<int32_t> hands = numbers_in(practice_log_path(Hard, false));
    const std::vector<int32_t> chain = numbers_in(practice_log_path(Hard, true));
    ASSERT_EQ(hands.size(), static_cast<size_t>(games * wins));
    ASSERT_EQ(chain.size(), hands.size());
    std::vector<int> per_game(games, 0);
    for (size_t i = 0; i < hands.size(); ++i) {
        const int k = hands[i] - 10;
        ASSERT_TRUE(k >= 0 && k < games) << "record " << i << " is " << hands[i] << ", never played";
        ASSERT_EQ(chain[i], k + 1) << "record " << i << " pairs with another game's chain";
        ++per_game[static_cast<size_t>(k)];
    }
    EXPECT_EQ(per_game, std::vector<int>(games, wins));
}

// ---- A full disk ----------------------------------------------------------------------

// A small tmpfs of its own, mounted over a fresh folder (root only).
class FullDisk : public CutRecords {
protected:
    void SetUp() override {
        CutRecords::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
        fs::remove("Save_data");
        fs::create_directory("Save_data");
        if (mount("tmpfs", "Save_data", "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) umount2((dir_ / "Save_data").c_str(), MNT_DETACH);
        CutRecords::TearDown();
    }
    // Fills the disk: a filler file takes every byte that is left.
    void fill() {
        std::ofstream out("Save_data/filler", std::ios::binary | std::ios::app);
        std::string block(4096, 'f');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) out.flush();
        out.close();
        std::ofstream one("Save_data/filler", std::ios::binary | std::ios::app);
        while (one.put('f')) one.flush();
    }
    bool mounted_ = false;
};

TEST_F(FullDisk, NoRecordThatWasNeverWrittenAndTheNextGameIsSaved) {
    // Logs that end just short of a page, so that a new record crosses into
    // a page the full disk cannot give: the write lands only in part.
    std::vector<int> hands, chain;
    for (int i = 0; i < 2047; ++i) hands.push_back(1);  // 4094 bytes
    for (int i = 0; i < 1023; ++i) chain.push_back(7);  // 2046 bytes
    for (int i = 0; i < 1024; ++i) chain.push_back(6);  // 4094 bytes in all
    put_file(practice_log_path(Easy, false), records_of(hands));
    put_file(practice_log_path(Easy, true), records_of(chain));
    // Normal: the hands log has room left in its page (2000 bytes), the
    // chain log of as many games ends 2 bytes short of it (698 x "3333\n"
    // and 302 x "3\n").
    std::vector<int> other_hands(1000, 2), other_chain(698, 3333);
    other_chain.resize(1000, 3);
    put_file(practice_log_path(Normal, false), records_of(other_hands));
    put_file(practice_log_path(Normal, true), records_of(other_chain));
    ASSERT_EQ(fs::file_size(practice_log_path(Normal, true)), 4094u);
    fill();

    // Won games on the full disk; their numbers are all made of digits
    // that the old records do not hold, so a joined number shows at once.
    for (int game = 0; game < 10; ++game) {
        append_practice_log(Easy, 12345 + game, 890, Won);
        append_practice_log(Normal, 45, 890 + game, Won);  // the hands record fits, the chain one does not
        other_hands.push_back(45);
        EXPECT_EQ(numbers_in(practice_log_path(Easy, false)), std::vector<int32_t>(hands.begin(), hands.end()));
        EXPECT_EQ(numbers_in(practice_log_path(Easy, true)), std::vector<int32_t>(chain.begin(), chain.end()));
        EXPECT_EQ(numbers_in(practice_log_path(Normal, false)),
                  std::vector<int32_t>(other_hands.begin(), other_hands.end()));
        EXPECT_EQ(numbers_in(practice_log_path(Normal, true)),
                  std::vector<int32_t>(other_chain.begin(), other_chain.end()));
        for (int d = 0; d < 2; ++d)
            for (bool is_chain : {false, true})
                EXPECT_EQ(file_bytes(practice_log_path(d, is_chain)).back(), stored("\n")[0]) << "no half record";
    }
    EXPECT_FALSE(fs::exists(practice_log_path(Hard, false))) << "no empty log where nothing was saved";

    // Room again: the next games are saved whole and the logs agree.
    fs::remove("Save_data/filler");
    append_practice_log(Easy, 5, 2, Won);
    append_practice_log(Normal, 6, 3, Won);
    hands.push_back(5);
    chain.push_back(2);
    other_hands.push_back(6);
    other_chain.push_back(3);
    EXPECT_EQ(file_bytes(practice_log_path(Easy, false)), records_of(hands));
    EXPECT_EQ(file_bytes(practice_log_path(Easy, true)), records_of(chain));
    EXPECT_EQ(file_bytes(practice_log_path(Normal, false)), records_of(other_hands));
    EXPECT_EQ(file_bytes(practice_log_path(Normal, true)), records_of(other_chain));
}

TEST_F(FullDisk, AClearOnAFullDiskNeverUndoesAnEarlierOne) {
    mark_level_cleared(2);
    put_file(level_marker_path(3), "");
    fill();
    for (uint8_t level = 1; level <= 3; ++level) mark_level_cleared(level);
    EXPECT_EQ(file_bytes(level_marker_path(1)), "") << "played: an empty marker needs no room on the disk";
    EXPECT_EQ(file_bytes(level_marker_path(2)), clear_token(2)) << "still cleared";
    const std::string third = file_bytes(level_marker_path(3));
    EXPECT_TRUE(third == "" || third == clear_token(3)) << "played or cleared, never half a token";
    fs::remove("Save_data/filler");
    mark_level_cleared(1);
    mark_level_cleared(3);
    EXPECT_EQ(file_bytes(level_marker_path(1)), clear_token(1));
    EXPECT_EQ(file_bytes(level_marker_path(3)), clear_token(3));
    EXPECT_EQ(std::vector<std::string>({"Level1_Save", "Level2_Save", "Level3_Save"}),
              [] {
                  std::vector<std::string> names;
                  for (const auto& e : fs::directory_iterator("Save_data")) names.push_back(e.path().filename());
                  std::sort(names.begin(), names.end());
                  return names;
              }()) << "no temporary files left";
}

}  // namespace
