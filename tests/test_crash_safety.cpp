// A game killed at any moment while it saves keeps every record it had
// finished writing, and a cleared level stays cleared.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "puzzle/puzzle.h"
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

        // Every finished round's record is there, in order, in both logs; a
        // half-written record of the round that was cut off may follow.
        int hands_count = 0, chain_count = 0;
        std::vector<int32_t> hands = read_log(practice_log_path(Easy, false), &hands_count);
        std::vector<int32_t> chain = read_log(practice_log_path(Easy, true), &chain_count);
        ASSERT_GE(hands_count, done);
        ASSERT_GE(chain_count, done);
        EXPECT_LE(hands_count, done + 1);
        for (int64_t i = 0; i < done; ++i) {
            ASSERT_EQ(hands[static_cast<size_t>(i)], i) << "record " << i;
            ASSERT_EQ(chain[static_cast<size_t>(i)], i % 7) << "record " << i;
        }
        for (uint8_t level = 1; level <= level_count; ++level)
            ASSERT_EQ(read_all(level_marker_path(level)), clear_token(level)) << "level " << int(level);
    }
    fs::current_path(old_dir);
    fs::remove_all(dir);
}

}  // namespace
