// Reads that stop where the answer can no longer change: the settings files
// are counted only as far as their setting depends on it, and the record
// screen reads the practice logs piece by piece. The answers are those of a
// full count and of a whole-file read, for any content.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "screens/app_state.h"
#include "modes/modes.h"
#include "modes/record.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rules/puzzle.h"
#include "save/save_data.h"

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

class BoundedReads : public ::testing::Test {
protected:
    void SetUp() override {
        old_dir_ = fs::current_path();
        char tmpl[] = "/tmp/tamafuri-bounded-XXXXXX";
        dir_ = mkdtemp(tmpl);
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_dir_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path old_dir_, dir_;
};

// Random file content built around one position: runs of ordinary bytes,
// carriage returns and the occasional byte 26, so that the places where a
// count stops fall before, on and after the limit and on 4096-byte read
// boundaries.
std::string random_text(std::mt19937& rng, size_t length) {
    std::string s;
    std::uniform_int_distribution<int> kind(0, 99);
    while (s.size() < length) {
        const int k = kind(rng);
        if (k < 70) {
            s += static_cast<char>("ab0\n\xff\x01"[rng() % 6]);
        } else if (k < 97) {
            s.append(1 + rng() % 40, '\r');
        } else {
            s += '\x1a';
        }
    }
    return s;
}

// ---- file_size_code with a limit ---------------------------------------------------

TEST_F(BoundedReads, LimitedCountEqualsTheFullCountCutAtTheLimit) {
    std::mt19937 rng(4711);
    const int32_t limits[] = {0, 1, 2, 4, 5, 32, 33, 4095, 4096, 4097};
    for (int round = 0; round < 400; ++round) {
        // Lengths around the limits and around one read of 4096 bytes.
        const size_t length = round % 4 == 0 ? rng() % 64 : 4000 + rng() % 300;
        const std::string bytes = random_text(rng, length);
        write_file("f", bytes);
        const int32_t full = file_size_code("f");
        for (int32_t limit : limits) {
            const int32_t want = full < limit + 1 ? full : limit + 1;
            ASSERT_EQ(file_size_code("f", limit), want) << "round " << round << ", limit " << limit;
        }
    }
    // Hand-placed cases: a carriage return or a byte 26 just at the limit.
    struct Case {
        const char* name;
        std::string bytes;
        int32_t limit, code;
    } cases[] = {
        {"CR at the limit is skipped", "abcd\r", 4, 5},
        {"26 right after the limit", "abcd\x1a" "e", 4, 5},
        {"26 just before the limit", "abc\x1a" "de", 4, 4},
        {"CRs before the last counted byte", "\r\r\r\ra\r\rbcd", 4, 5},
        {"shorter than the limit", "ab", 4, 3},
        {"limit 0 only asks whether it opens", "abc", 0, 1},
    };
    for (const Case& c : cases) {
        write_file("g", c.bytes);
        EXPECT_EQ(file_size_code("g", c.limit), c.code) << c.name;
    }
    EXPECT_EQ(file_size_code("missing", 4), 0);
    fs::create_directory("adir");
    EXPECT_EQ(file_size_code("adir", 0), 0) << "a folder is no file, even when nothing is read";
}

// The bytes this process has read so far, from /proc/self/io; -1 when the
// kernel does not tell.
long long bytes_read_so_far() {
    std::FILE* f = std::fopen("/proc/self/io", "r");
    if (f == nullptr) return -1;
    char line[128];
    long long value = -1;
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::sscanf(line, "rchar: %lld", &value) == 1) break;
    std::fclose(f);
    return value;
}

TEST_F(BoundedReads, HugeSettingsFilesAreReadOnlyAsFarAsTheyMatter) {
    // Four 2 GB sparse files: all zero bytes, each a character.
    fs::create_directory("Configuration_data");
    for (const char* name : {"screen", "speed", "select", "cansel"}) {
        const std::string path = std::string("Configuration_data/") + name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 2LL << 30), 0);
        close(fd);
    }
    const long long before = bytes_read_so_far();
    const bool windowed = load_screen_setting();
    app_state.step_delay_ms = -1;
    load_speed_setting();
    const int32_t select = load_button_setting("Configuration_data/select");
    const int32_t cancel = load_button_setting("Configuration_data/cansel");
    const long long after = bytes_read_so_far();

    EXPECT_TRUE(windowed);
    EXPECT_EQ(app_state.step_delay_ms, 333) << "four or more characters";
    EXPECT_EQ(select, 33) << "32 or more characters: no pad button";
    EXPECT_EQ(cancel, 33);
    if (before >= 0 && after >= 0) {
        // One read of each file (and of /proc/self/io itself), not 8 GB.
        EXPECT_LE(after - before, 5 * 4096);
    }
}

TEST_F(BoundedReads, CarriageReturnsCountTowardsEveryReadBound) {
    // One file of nothing but carriage returns, longer than any bound, is
    // every settings file, every marker and every log at once (hard
    // links). Carriage returns are no characters, so every count is 0, but
    // each is a byte read: settings files are read no further than 4 KiB
    // past the characters that matter, markers 4 KiB past the token, logs
    // up to log_read_bound.
    fs::create_directory("Configuration_data");
    fs::create_directory("Save_data");
    const uint64_t size = log_read_bound + (8u << 20);
    {
        std::ofstream out("crs", std::ios::binary);
        const std::string block(1 << 20, '\r');
        for (uint64_t at = 0; at < size; at += block.size()) out << block;
    }
    std::vector<std::string> names = {"Configuration_data/screen", "Configuration_data/speed",
                                      "Configuration_data/select", "Configuration_data/cansel"};
    for (int level = 1; level <= level_count; ++level) names.push_back(level_marker_path(level));
    for (int d = 0; d < difficulty_count; ++d)
        for (bool chain : {false, true}) names.push_back(practice_log_path(d, chain));
    for (const std::string& n : names) ASSERT_EQ(link("crs", n.c_str()), 0) << n;

    long long before = bytes_read_so_far();
    const bool windowed = load_screen_setting();
    load_speed_setting();
    const int32_t select = load_button_setting("Configuration_data/select");
    long long after = bytes_read_so_far();
    EXPECT_FALSE(windowed) << "no character: full screen";
    EXPECT_EQ(app_state.step_delay_ms, 999);
    EXPECT_EQ(select, 64);
    if (before >= 0 && after >= 0) {
        EXPECT_LE(after - before, 3 * (32 + 4096) + 4096);
    }

    headless::reset();
    headless::press({key_enter});
    before = bytes_read_so_far();
    testing::internal::CaptureStdout();
    run_record_screen();
    testing::internal::GetCapturedStdout();
    after = bytes_read_so_far();
    ASSERT_EQ(headless::frames().size(), 1u);
    if (before >= 0 && after >= 0) {
        EXPECT_GE(after - before, static_cast<long long>(6 * log_read_bound)) << "each log read to its bound";
        EXPECT_LE(after - before, static_cast<long long>(6 * log_read_bound + 8 * (longest_clear_token + 2 + 4096) + 4096));
    }
}

TEST_F(BoundedReads, ASaveAfterAHugeSparseLogReadsOnlyItsEnd) {
    // A 2 GB log of zero bytes: the next won game reads its last page to
    // look for the start of its unfinished line, ends that line where it
    // is, and appends.
    fs::create_directory("Save_data");
    const char* hands = practice_log_path(Hard, false);
    const int fd = open(hands, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 2LL << 30), 0);
    close(fd);
    const long long before = bytes_read_so_far();
    append_practice_log(Hard, 12, 3, Won);
    const long long after = bytes_read_so_far();
    if (before >= 0 && after >= 0) {
        EXPECT_LE(after - before, 4096);
    }
    EXPECT_EQ(fs::file_size(hands), (2ULL << 30) + 1 + 3) << "the record follows on a line of its own, nothing cut";
    EXPECT_EQ(fs::file_size(practice_log_path(Hard, true)), 2u);
}

TEST_F(BoundedReads, SettingsFromLongFilesMatchTheFullCount) {
    // Every length up to past the last limit, with carriage returns mixed in:
    // the settings equal the mapping of the full count.
    fs::create_directory("Configuration_data");
    std::mt19937 rng(99);
    for (int chars = 0; chars <= 40; ++chars) {
        std::string bytes;
        for (int i = 0; i < chars; ++i) {
            if (rng() % 3 == 0) bytes += '\r';
            bytes += 'x';
        }
        if (rng() % 2) bytes += "\r\r";
        for (const char* name : {"screen", "speed", "select"}) write_file(std::string("Configuration_data/") + name, bytes);
        const int32_t code = file_size_code("Configuration_data/speed");
        ASSERT_EQ(code, chars + 1);

        EXPECT_EQ(load_screen_setting(), code >= 2) << chars;
        load_speed_setting();
        const int32_t speed = code <= 1 ? 999 : code == 2 ? 666 : code == 3 ? 333 : code == 4 ? 0 : 333;
        EXPECT_EQ(app_state.step_delay_ms, speed) << chars;
        const int32_t button = load_button_setting("Configuration_data/select");
        const int32_t full_button = code < 5 ? 64 : code;
        if (full_button == 64 || full_button <= 33) {
            EXPECT_EQ(button, full_button) << chars;
        } else {
            EXPECT_EQ(button, 33) << chars << ": no pad bit either way";
        }
    }
}

// ---- Practice logs read piece by piece -------------------------------------------

// The figures of the record screen's row, the whole-file way: the whole
// text as text-mode reading sees it, parsed by parse_log, with the list
// statistics.
struct Figures {
    int32_t count, least, most;
    double mean;
};

Figures whole_file_figures(const char* path) {
    Figures f{0, -1, -1, 0.0};
    // The whole file in text mode: carriage returns dropped, a byte 26 ends
    // it, a zero terminator after the last character.
    std::ifstream in(path, std::ios::binary);
    if (!in) return f;
    std::string text;
    for (char c : std::string(std::istreambuf_iterator<char>(in), {})) {
        if (c == 13) continue;
        if (c == 26) break;
        text += c;
    }
    std::vector<int32_t> slots(text.size() + 1, 0);
    f.count = parse_log(text.c_str(), slots.data());
    f.least = list_min(slots.data(), f.count);
    f.most = list_max(slots.data(), f.count);
    f.mean = list_mean(slots.data(), f.count);
    return f;
}

// Log content with what a damaged or hostile log may hold: records,
// over-long numbers that wrap, stray bytes, unscrambled digits, carriage
// returns, and rarely a byte 26 or a stored zero.
std::string random_log(std::mt19937& rng, size_t length, bool with_ends) {
    auto stored = [](char c) { return static_cast<char>(scramble_char(static_cast<uint8_t>(c))); };
    std::string s;
    while (s.size() < length) {
        const int k = static_cast<int>(rng() % 1000);
        if (k < 700) {
            std::string digits = std::to_string(rng() % 100000);
            for (char c : digits) s += stored(c);
            s += stored('\n');
        } else if (k < 760) {
            for (int i = 0, n = 10 + static_cast<int>(rng() % 30); i < n; ++i) s += stored(static_cast<char>('0' + rng() % 10));
        } else if (k < 850) {
            s += stored('\n');
        } else if (k < 900) {
            s.append(1 + rng() % 5, '\r');
        } else if (k < 990) {
            s += static_cast<char>(rng() % 256 == 0 ? 1 : rng() % 256 | 1);
        } else if (with_ends && k < 995) {
            s += '\x1a';
        } else if (with_ends) {
            s += '\0';
        }
    }
    return s;
}

void expect_same(const LogStats& got, const Figures& want, const std::string& what) {
    EXPECT_EQ(got.count, want.count) << what;
    EXPECT_EQ(got.least, want.least) << what;
    EXPECT_EQ(got.most, want.most) << what;
    // The same additions in the same order: the same double to the last
    // bit, and so the same mean on the screen.
    EXPECT_EQ(log_mean(got), want.mean) << what;
}

TEST_F(BoundedReads, LogReadInPiecesGivesTheWholeFileFigures) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 60; ++round) {
        // Large enough for several 64 KiB reads, so records straddle them.
        const size_t length = round < 10 ? rng() % 200 : log_read_chunk * (1 + rng() % 3) + rng() % 5000;
        const std::string bytes = random_log(rng, length, round % 3 == 0);
        write_file("log", bytes);
        LogStats got;
        ASSERT_EQ(read_log_stats("log", &got), 0);
        const Figures want = whole_file_figures("log");
        expect_same(got, want, "round " + std::to_string(round));
        if (::testing::Test::HasFailure()) return;

        // Fed in pieces of every size, split inside records and between a
        // digit and its newline.
        LogScan scan;
        log_scan_start(scan);
        size_t at = 0;
        while (at < bytes.size()) {
            const size_t piece = std::min(bytes.size() - at, static_cast<size_t>(1 + rng() % 7));
            log_scan_feed(scan, bytes.data() + at, piece);
            at += piece;
        }
        expect_same(scan.stats, want, "pieces, round " + std::to_string(round));
    }
}

TEST_F(BoundedReads, LogEdgeCasesMatchTheWholeFileRead) {
    auto st = [](const std::string& plain) {
        std::string s;
        for (char c : plain) s += static_cast<char>(scramble_char(static_cast<uint8_t>(c)));
        return s;
    };
    const std::string cases[] = {
        "",
        st("12\n7\n"),
        st("12\n7"),  // digits after the last newline do not count
        st("\n\n"),
        st("4294967301\n3\n"),                     // wraps past 32 bits
        st("2147483648\n"),                        // wraps to the most negative
        st(std::string(40, '9') + "\n1\n"),
        st("5\n") + std::string("\r\r") + st("6\n"),
        st("5\n") + "\x1a" + st("6\n"),            // byte 26 ends the text
        st("5\n") + std::string(1, '\0') + st("6\n"),  // a stored zero ends the log
        std::string(log_read_chunk - 1, '\r') + st("8\n9\n"),
        st(std::string(log_read_chunk - 2, '1') + "\n2\n"),
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        write_file("log", cases[i]);
        LogStats got;
        ASSERT_EQ(read_log_stats("log", &got), 0);
        expect_same(got, whole_file_figures("log"), "case " + std::to_string(i));
    }
    LogStats none;
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_log_stats("missing", &none), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\a") << "the bell, as read_text_file rings it";
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.least, -1);
    EXPECT_EQ(none.most, -1);
}

}  // namespace
