// The shared fixture of the save-data and mode tests: a fresh working
// directory (with or without Save_data), a fresh headless kit and AppState
// with made-up sound handles, and small helpers over files, frames and sounds.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "screens/app_state.h"
#include "glyph_check.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "rules/field.h"
#include "rules/puzzle.h"
#include "screens/puzzle_screen.h"
#include "save/save_data.h"

namespace fs = std::filesystem;

namespace modes_test {

constexpr int cursor_sound = 11;
constexpr int delete_sound = 12;
constexpr int cancel_sound = 13;
constexpr int menu_music = 14;
constexpr int trial_music = 15;
constexpr int challenge_music = 16;

constexpr int32_t red = 0xFF0000;
constexpr int32_t white = 0xFFFFFF;
constexpr int32_t cyan = 0x00FFFF;
constexpr int32_t other_item = 0x6464FF;

inline void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// The bytes of a file, or "<none>" when it cannot be read.
inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return "<none>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The log bytes of these characters as they are stored.
inline std::string scrambled(const std::string& plain) {
    std::string s = plain;
    for (char& c : s) c = static_cast<char>(scramble_char(static_cast<uint8_t>(c)));
    return s;
}

// Names in a folder, sorted.
inline std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<headless::SoundCall> sound_calls_of(int handle) {
    std::vector<headless::SoundCall> out;
    for (const auto& s : headless::sound_calls())
        if (s.handle == handle && s.op != headless::SoundOp::Load) out.push_back(s);
    return out;
}

// Runs fn in a child process as an unprivileged user (when the tests run as
// root, who is not stopped by file permissions) and returns true when the
// child ended normally with status 0. fn reports failure by returning false.
inline bool run_unprivileged(const std::function<bool()>& fn) {
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
        _exit(fn() ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class ModesTest : public ::testing::Test {
protected:
    ModesTest() { text_reset_glyph_misses(); }
    void SetUp() override {
        old_dir_ = fs::current_path();
        char tmpl[] = "/tmp/tamafuri-modes-XXXXXX";
        dir_ = mkdtemp(tmpl);
        fs::current_path(dir_);
        fs::create_directory("Save_data");
        headless::reset();
        app_state = AppState{};
        app_state.select_button = 64;
        app_state.cancel_button = 64;
        app_state.cursor_sound = cursor_sound;
        app_state.delete_sound = delete_sound;
        app_state.cancel_sound = cancel_sound;
        app_state.menu_music = menu_music;
        app_state.trial_music = trial_music;
        app_state.challenge_music = challenge_music;
        app_state.step_delay_ms = 0;
    }
    void TearDown() override {
        expect_no_glyph_misses();
        fs::current_path(old_dir_);
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::permissions(dir_ / "Save_data", fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    // Opens the working directory to the unprivileged user of
    // run_unprivileged (mkdtemp makes it private).
    void open_directory_to_all() { chmod(dir_.c_str(), 0755); }

    fs::path old_dir_, dir_;
};

// A press this long after the release of the menu's confirm comes after the
// 2000 ms pause before a game (a press during the pause would be lost).
constexpr int game_start_ms = 2100;

// Presses each key once, in turn.
inline void press_keys(std::initializer_list<int> keys) {
    for (int k : keys) headless::press({k});
}

// ---- Reading the puzzle screen back from its frames ----------------------------

inline int8_t color_code(int32_t color) {
    switch (color) {
        case 0xFF0000: return Red;
        case 0x00FF00: return Green;
        case 0x6464FF: return Blue;
        case 0xFF00FF: return Magenta;
        default: return -1;
    }
}

inline bool is_puzzle_frame(const headless::Frame& f) {
    return f.has(headless::sjis("使用可能なだんご"));
}

// Index of the first puzzle frame at or after frame `from`, or -1.
inline int first_puzzle_frame(size_t from = 0) {
    const auto& frames = headless::frames();
    for (size_t i = from; i < frames.size(); ++i)
        if (is_puzzle_frame(frames[i])) return static_cast<int>(i);
    return -1;
}

// The field as drawn (a dango is "●" at size 32 on its cell). Rows 0 and 1
// also show the piece over the drop zone, so only rows 2 to 12 are read.
inline Field drawn_field(const headless::Frame& f) {
    Field field{};
    const std::string dot = headless::sjis("●");
    for (const TextRecord& t : f.texts) {
        if (t.text != dot || t.size != 32) continue;
        const int c = (t.x - 160) / 32, r = (t.y - 33) / 32;
        if (t.x != 160 + 32 * c || t.y != 33 + 32 * r || c < 0 || c > 9 || r < 2 || r > 12) continue;
        field.cells[10 * r + c] = color_code(t.color);
    }
    return field;
}

// The tray as drawn: the cells of each piece and the stock text beside it.
struct DrawnPiece {
    int8_t cells[4] = {Empty, Empty, Empty, Empty};
    std::string stock;
};
inline std::vector<DrawnPiece> drawn_tray(const headless::Frame& f, int count) {
    std::vector<DrawnPiece> tray(count);
    const std::string dot = headless::sjis("●");
    for (const TextRecord& t : f.texts) {
        for (int l = 0; l < count; ++l) {
            for (int i = 0; i < 4; ++i) {
                if (t.text == dot && t.size == 16 && t.x == 496 + 16 * (i % 2) &&
                    t.y == 54 + 48 * l + 16 * (i / 2))
                    tray[l].cells[i] = color_code(t.color);
            }
            if (t.x == 544 && t.y == 62 + 48 * l && t.color == 0xFF0000) tray[l].stock = t.text;
        }
    }
    return tray;
}

inline bool same_field(const Field& a, const Field& b) {
    return std::equal(a.cells, a.cells + field_cells, b.cells);
}

// True when no dango rests on an empty cell and no group of four or more
// cells of one colour exists (counted by a flood fill of its own).
inline bool is_settled(const Field& f) {
    for (int i = 0; i < field_cells - field_columns; ++i)
        if (f.cells[i] != Empty && f.cells[i + 10] == Empty) return false;
    bool seen[field_cells] = {};
    for (int start = 0; start < field_cells; ++start) {
        if (f.cells[start] == Empty || seen[start]) continue;
        int stack[field_cells], top = 0, size = 0;
        stack[top++] = start;
        seen[start] = true;
        while (top > 0) {
            const int i = stack[--top];
            ++size;
            const int r = i / 10, c = i % 10;
            const int next[4] = {r > 0 ? i - 10 : -1, r < 12 ? i + 10 : -1, c > 0 ? i - 1 : -1, c < 9 ? i + 1 : -1};
            for (int n : next) {
                if (n >= 0 && !seen[n] && f.cells[n] == f.cells[start]) {
                    seen[n] = true;
                    stack[top++] = n;
                }
            }
        }
        if (size >= 4) return false;
    }
    return true;
}

}  // namespace modes_test
