// The process-wide record every screen reads, and the file probe by which the
// settings files and the save files are judged.
#pragma once

#include <cstdint>

#include "platform/settings.h"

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

// file_size_code, the probe by which the settings files and the save files
// are judged, is the kit's: platform/settings.h.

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
