/*
 * Fills the shared app_state around the platform's start, the settings first and the sound handles
 * afterwards. In watch_in_window the whole of app_state is reset just before, so anything set
 * earlier would be lost.
 */
#include "screens/start.h"

#include "screens/app_state.h"
#include "platform/platform.h"

void configure_from_settings() {
    app_state.quit_requested = 0;
    set_windowed(load_screen_setting());
    set_window_title("Tamafuri");
    set_window_icon(101);
    set_log_file_enabled(false);
    load_speed_setting();
    app_state.select_button = load_button_setting("Configuration_data/select");
    // The setting is looked up under exactly this spelling.
    app_state.cancel_button = load_button_setting("Configuration_data/cansel");
    // Any flag that is set becomes exactly 1.
    app_state.shapes = load_flag_setting("Configuration_data/shapes") ? 1 : 0;
    app_state.english = load_flag_setting("Configuration_data/english") ? 1 : 0;
}

void load_sounds() {
    app_state.cursor_sound = load_sound("Sound_Effect/cursor", 3, -1);
    app_state.delete_sound = load_sound("Sound_Effect/delete", 3, -1);
    app_state.cancel_sound = load_sound("Sound_Effect/cancel", 3, -1);
    app_state.menu_music = load_sound("Music/MENU_MUSIC", 3, -1);
    app_state.trial_music = load_sound("Music/TRIAL_MUSIC", 3, -1);
    app_state.challenge_music = load_sound("Music/Challenge_Series_MUSIC", 3, -1);
}
