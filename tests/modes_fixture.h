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
#include <iterator>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "platform/headless.h"
#include "platform/platform.h"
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

// Presses Enter (or another key) once.
inline void press(int key) { headless::press({key}); }

}  // namespace modes_test
