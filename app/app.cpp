// Start-up, the main loop and shut-down.
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "screens/app_state.h"
#include "modes/modes.h"
#include "modes/pack_game.h"
#include "platform/platform.h"

void configure_from_settings() {
    app_state.quit_requested = 0;
    set_windowed(load_screen_setting());
    set_window_title("Tamafuri");
    set_window_icon(101);
    set_log_file_enabled(false);
    load_speed_setting();
    app_state.select_button = load_button_setting("Configuration_data/select");
    app_state.cancel_button = load_button_setting("Configuration_data/cansel");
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

int app_main() {
    // Under a file-size limit a write that would pass it must simply fail,
    // as on a full disk, and the record is cut back; the signal's default
    // would end the game in the middle of a save. Set here rather than in
    // main so that every way of running the game has it.
    std::signal(SIGXFSZ, SIG_IGN);
    // A level pack chosen through the launcher for this start; a file that
    // is not a good pack ends the start before any window, with status 2.
    if (take_chosen_pack() == 2) return 2;
    configure_from_settings();
    if (platform_init() == -1) return -1;

    load_sounds();
    play_sound(app_state.menu_music, PlayLoop, 1);
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    for (;;) {
        int32_t c = run_title_menu();
        if (c == 0 && app_state.quit_requested != 1) {
            if (run_practice_mode() == 0) play_sound(app_state.menu_music, PlayLoop, 1);
        }
        if (c == 1 && app_state.quit_requested != 1) {
            if (run_challenge_series() == 0) play_sound(app_state.menu_music, PlayLoop, 1);
        }
        if (c == 2 && app_state.quit_requested != 1) run_record_screen();
        if (c == 3 || app_state.quit_requested == 1) break;
    }
    platform_shutdown();
    return 0;
}
