#include "screens/app_state.h"

AppState app_state;

bool load_screen_setting() { return file_size_code("Configuration_data/screen", screen_setting_chars) >= 2; }

void load_speed_setting() {
    switch (file_size_code("Configuration_data/speed", speed_setting_chars)) {
    case 0:
    case 1: app_state.step_delay_ms = 999; break;
    case 2: app_state.step_delay_ms = 666; break;
    case 3: app_state.step_delay_ms = 333; break;
    case 4: app_state.step_delay_ms = 0; break;
    default: app_state.step_delay_ms = 333; break;
    }
}

// A file of 32 or more characters reads as 33: like every number above 32
// it selects no pad bit, so the rest of the file need not be read.
int32_t load_button_setting(const char* path) {
    int32_t c = file_size_code(path, button_setting_chars);
    return c < 5 ? 64 : c;
}

bool load_flag_setting(const char* path) { return file_size_code(path, flag_setting_chars) >= 2; }
