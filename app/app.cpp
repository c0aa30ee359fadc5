// Start-up, the main loop and shut-down.
#include "app/app.h"

#include <csignal>
#include <cstdlib>
#include <ctime>

#include "screens/app_state.h"
#include "screens/start.h"
#include "modes/modes.h"
#include "modes/pack_game.h"
#include "platform/platform.h"
#include "save/save_data.h"

int app_main() {
    // Under a file-size limit a write that would pass it must simply fail,
    // as on a full disk, and the record is cut back; the signal's default
    // would end the game in the middle of a save. Set here rather than in
    // main so that every way of running the game has it.
    std::signal(SIGXFSZ, SIG_IGN);
    // A level pack chosen through the launcher for this start; a file that
    // is not a good pack ends the start before any window, with status 2.
    if (take_chosen_pack() == 2) return 2;
    // What earlier games left half done: their temporary files, and their
    // practice records that did not reach both logs.
    tidy_save_folder();
    configure_from_settings();
    if (platform_init() == -1) return -1;

    load_sounds();
    play_sound(app_state.menu_music, PlayLoop, 1);
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    // The title's entries: each opens its screen, then the title comes back,
    // until "Exit" (no screen) or a closed window.
    for (;;) {
        const int32_t c = run_title_menu();
        const TitleScreen screen = c >= 0 && c < title_entry_count ? title_entries[c].screen : NoScreen;
        const bool leave = screen == NoScreen;
        if (!leave && app_state.quit_requested != 1) {
            if (open_title_screen(screen) == 0) play_sound(app_state.menu_music, PlayLoop, 1);
        }
        if (leave || app_state.quit_requested == 1) break;
    }
    platform_shutdown();
    return 0;
}
