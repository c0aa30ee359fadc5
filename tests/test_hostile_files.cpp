// Whatever lies in the game folder, the game starts, plays, shows sensible
// records and never crashes: every settings file, log, marker and sound file
// is replaced in turn by hostile content and the whole program is played
// through the headless kit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "screens/app_state.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "save/save_data.h"
#include "app/app.h"
#include "modes/modes.h"

namespace fs = std::filesystem;

namespace {

enum class Content { Empty, ZeroByte, Binary, MegabyteOfDigits, Directory, Unreadable, HalfWave, RenamedPng, Fifo };

struct Case {
    const char* name;
    Content content;
};

const Case contents[] = {
    {"empty", Content::Empty},
    {"one zero byte", Content::ZeroByte},
    {"random binary", Content::Binary},
    {"a megabyte of digits", Content::MegabyteOfDigits},
    {"a directory", Content::Directory},
    {"unreadable", Content::Unreadable},
    {"a WAVE cut off halfway", Content::HalfWave},
    {"a PNG renamed", Content::RenamedPng},
    {"a FIFO", Content::Fifo},
};

const char* const targets[] = {
    "Configuration_data/screen", "Configuration_data/speed", "Configuration_data/select",
    "Configuration_data/cansel", "Save_data/log_easy_hands", "Save_data/log_easy_chain",
    "Save_data/log_normal_hands", "Save_data/log_normal_chain", "Save_data/log_hard_hands",
    "Save_data/log_hard_chain", "Save_data/Level1_Save", "Save_data/Level2_Save",
    "Save_data/Level3_Save", "Save_data/Level8_Save", "Sound_Effect/cursor",
    "Sound_Effect/delete", "Sound_Effect/cancel", "Music/MENU_MUSIC",
    "Music/TRIAL_MUSIC", "Music/Challenge_Series_MUSIC",
};

std::string wave_header() {
    // A 16-bit mono WAVE header announcing 4000 bytes of samples.
    std::string h = "RIFF";
    auto put32 = [&h](uint32_t v) { for (int i = 0; i < 4; ++i) h += static_cast<char>(v >> (8 * i)); };
    auto put16 = [&h](uint16_t v) { for (int i = 0; i < 2; ++i) h += static_cast<char>(v >> (8 * i)); };
    put32(36 + 4000);
    h += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(22050);
    put32(44100);
    put16(2);
    put16(16);
    h += "data";
    put32(4000);
    return h;
}

void make(const fs::path& p, Content c) {
    fs::create_directories(p.parent_path());
    fs::remove_all(p);
    std::string bytes;
    switch (c) {
    case Content::Empty: break;
    case Content::ZeroByte: bytes.assign(1, '\0'); break;
    case Content::Binary: {
        std::mt19937 rng(7);
        for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(rng());
        break;
    }
    case Content::MegabyteOfDigits: bytes.assign(1 << 20, '9'); break;
    case Content::Directory: fs::create_directories(p); return;
    case Content::Fifo: ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); return;
    case Content::Unreadable: bytes = "12\n"; break;
    case Content::HalfWave: bytes = wave_header() + std::string(2000, '\x10'); break;
    case Content::RenamedPng: bytes = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); break;
    }
    std::ofstream(p, std::ios::binary) << bytes;
    if (c == Content::Unreadable) fs::permissions(p, fs::perms::none);
}

class HostileFiles : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        old_dir_ = fs::current_path();
        char tmpl[] = "/tmp/tamafuri-hostile-XXXXXX";
        dir_ = mkdtemp(tmpl);
        fs::permissions(dir_, fs::perms::all);
        fs::current_path(dir_);
        // As root every file is readable; play as nobody so that an
        // unreadable file really cannot be read.
        if (geteuid() == 0) {
            ASSERT_EQ(setegid(65534), 0);
            ASSERT_EQ(seteuid(65534), 0);
            dropped_ = true;
        }
    }
    void TearDown() override {
        if (dropped_) {
            EXPECT_EQ(seteuid(0), 0);
            EXPECT_EQ(setegid(0), 0);
        }
        fs::current_path(old_dir_);
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(dir_, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    fs::path old_dir_, dir_;
    bool dropped_ = false;
};

// Opens the record screen, then wins challenge level 1 (take, four times
// right, drop) and closes the window at the title. A confirm on the title
// holds the menu for 500 ms and the challenge series pauses 2000 ms before
// and after a game, so the presses after them wait that long.
void script_a_session() {
    headless::press({key_down});
    headless::press({key_down});
    headless::press({key_enter});               // Record
    headless::press({key_enter}, 0, 30, 1000);  // back to the title
    headless::press({key_up});
    headless::press({key_enter});               // Challenge Series
    headless::press({key_enter}, 0, 30, 1000);  // Level1
    headless::press({key_enter}, 0, 30, 3000);  // take the piece
    for (int i = 0; i < 4; ++i) headless::press({key_right});
    headless::press({key_enter});                // drop
    headless::press({key_enter}, 0, 30, 20000);  // "Mission is complete.", after settling
    headless::close_window(5000);
}

TEST_P(HostileFiles, GameStartsPlaysAndShowsSensibleRecords) {
    const Case& c = GetParam();
    for (const char* target : targets) {
        SCOPED_TRACE(std::string(target) + " is " + c.name);
        fs::create_directories("Save_data");
        make(target, c.content);
        headless::reset();
        app_state = AppState{};
        title_cursor = 0;
        script_a_session();
        ASSERT_EQ(app_main(), 0);

        bool record_shown = false, won = false;
        for (const headless::Frame& f : headless::frames()) {
            for (const TextRecord& t : f.texts) {
                EXPECT_EQ(t.text.find("nan"), std::string::npos);
                EXPECT_EQ(t.text.find("inf"), std::string::npos);
            }
            record_shown |= f.has("Challenge Series") && f.has("Record") && !f.has("Exit");
            won |= f.has("Mission is complete.");
        }
        EXPECT_TRUE(record_shown);
        EXPECT_TRUE(won);
        EXPECT_EQ(headless::pending_inputs(), 0u) << "the session went as scripted";
        fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(target);
        fs::remove_all("Save_data");
    }
}

INSTANTIATE_TEST_SUITE_P(Contents, HostileFiles, ::testing::ValuesIn(contents),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             std::string n = param.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(MissingFolders, NothingIsSavedWhereNoFolderExists) {
    fs::path old_dir = fs::current_path();
    char tmpl[] = "/tmp/tamafuri-nofolders-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    fs::current_path(dir);
    headless::reset();
    app_state = AppState{};
    title_cursor = 0;
    script_a_session();
    EXPECT_EQ(app_main(), 0);
    bool won = false;
    for (const headless::Frame& f : headless::frames()) won |= f.has("Mission is complete.");
    EXPECT_TRUE(won);
    EXPECT_FALSE(fs::exists("Save_data")) << "the game never creates its save folder";
    EXPECT_TRUE(fs::is_empty(dir));
    fs::current_path(old_dir);
    fs::remove_all(dir);
}

// Under a file-size limit (ulimit -f) the won challenge game's save fails
// like any other write: the game plays on and ends with status 0, and the
// marker holds its old content or the whole token, never a part of it; a
// level with no marker yet is at least marked played.
TEST(FileSizeLimit, AWonGameUnderTheLimitEndsNormallyWithNothingCorrupted) {
    const std::string token = clear_token(1);
    struct Row {
        const char* name;
        rlim_t limit;
        const char* marker_before;  // nullptr: no marker
        std::string marker_after;   // "<none>": still no marker
    } rows[] = {
        {"ulimit -f 0, no marker yet: played, which needs no room", 0, nullptr, ""},
        {"ulimit -f 0, played before", 0, "", ""},
        {"ulimit -f 0, cleared before", 0, clear_token(1), token},
        {"room for half the token, played before", 50, "", ""},
        {"room enough", 4096, "", token},
    };
    fs::path old_dir = fs::current_path();
    char tmpl[] = "/tmp/tamafuri-fsize-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    fs::current_path(dir);
    for (const Row& c : rows) {
        SCOPED_TRACE(c.name);
        fs::remove_all("Save_data");
        fs::create_directory("Save_data");
        const std::string hands = std::string(3, static_cast<char>(scramble_char('7'))) + static_cast<char>(scramble_char('\n'));
        std::ofstream("Save_data/log_easy_hands", std::ios::binary) << hands;
        if (c.marker_before != nullptr) std::ofstream("Save_data/Level1_Save", std::ios::binary) << c.marker_before;

        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            struct rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            signal(SIGXFSZ, SIG_DFL);  // as a shell starts the game
            struct rlimit size = {c.limit, c.limit};
            if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(3);
            headless::reset();
            app_state = AppState{};
            title_cursor = 0;
            script_a_session();
            const int status = app_main();
            bool won = false;
            for (const headless::Frame& f : headless::frames()) won |= f.has("Mission is complete.");
            _exit(status == 0 && won && headless::pending_inputs() == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "won and ended normally";

        std::ifstream marker("Save_data/Level1_Save", std::ios::binary);
        const std::string after = marker ? std::string(std::istreambuf_iterator<char>(marker), {}) : "<none>";
        EXPECT_EQ(after, c.marker_after);
        std::ifstream log("Save_data/log_easy_hands", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}), hands) << "the logs are untouched";
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator("Save_data")) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = {"log_easy_hands"};
        if (c.marker_after != "<none>") expected.insert(expected.begin(), "Level1_Save");
        EXPECT_EQ(names, expected) << "no temporary file left";
    }
    fs::current_path(old_dir);
    fs::remove_all(dir);
}

}  // namespace
