// The process-wide record every screen reads, and the file probe by which the
// settings files and the save files are judged.
#pragma once

#include <cstdint>

struct AppState {
    uint8_t quit_requested;  // 1 once the window has been closed; never cleared
    int32_t cursor_sound;
    int32_t delete_sound;
    int32_t cancel_sound;
    int32_t menu_music;
    int32_t trial_music;
    int32_t challenge_music;
    int32_t step_delay_ms;  // pause after each settling step
    int32_t select_button;  // pad button setting (5 or more), see pad_button_mask
    int32_t cancel_button;
    // The player's choices beyond the game's own settings, 0 unless their
    // files say otherwise: every dango shown with a shape of its colour's own,
    // and the screens' Japanese texts in English.
    uint8_t shapes;
    uint8_t english;
};

extern AppState app_state;

// 0 when the file cannot be opened for reading; otherwise 1 + the number of
// characters it holds read as text: carriage returns are skipped and a byte
// 26 ends the file. Directories count as files that cannot be opened.
// Counting stops at max_chars characters, so the result is
// min(the full count, max_chars + 1): a caller that only tells a few lengths
// apart reads no further than it needs. The default counts the whole file.
// No more than max_chars + settings_read_slack bytes are read, carriage
// returns included: a settings file whose first 4 KiB are carriage returns
// counts as holding none of the characters after them.
int32_t file_size_code(const char* path, int32_t max_chars = INT32_MAX - 1);
constexpr int32_t settings_read_slack = 4096;

// Where each settings file stops mattering: more characters than these give
// the same setting.
constexpr int32_t screen_setting_chars = 1;  // one character already means a window
constexpr int32_t speed_setting_chars = 4;   // four or more: 333 ms
constexpr int32_t button_setting_chars = 32; // 32 or more: button number 33 and up, no pad bit
constexpr int32_t flag_setting_chars = 1;     // one character already means on

// Settings files in Configuration_data, read once at start-up.
bool load_screen_setting();
void load_speed_setting();
int32_t load_button_setting(const char* path);
// A setting that is on when its file holds at least one character (shapes,
// english); off when the file is missing or empty.
bool load_flag_setting(const char* path);
