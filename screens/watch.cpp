// Watching the solver play: the level's puzzle screen in the game window,
// the game's own frames, sounds and settling, with the walkthrough's drops
// played as key presses through the kit's input path.
#include "screens/app_state.h"
#include "screens/start.h"
#include "platform/autoplay.h"
#include "platform/platform.h"
#include "rules/puzzle.h"
#include "screens/puzzle_screen.h"
#include "screens/watch.h"

namespace solver {

std::vector<int> drop_presses(const std::vector<Drop>& drops) {
    std::vector<int> keys;
    int tray_index = 0, column = 0;
    for (const Drop& d : drops) {
        for (; tray_index > d.slot; --tray_index) keys.push_back(key_up);
        for (; tray_index < d.slot; ++tray_index) keys.push_back(key_down);
        keys.push_back(key_enter);
        const int turns = d.turns & 3;
        if (turns == 3) {
            keys.push_back(key_down);
        } else {
            keys.insert(keys.end(), static_cast<size_t>(turns), key_up);
        }
        for (; column > d.column; --column) keys.push_back(key_left);
        for (; column < d.column; ++column) keys.push_back(key_right);
        keys.push_back(key_enter);
    }
    return keys;
}

int watch_in_window(const ChallengeLevel& level, const std::vector<int>& presses, int pace_ms, int chain_goal) {
    // Start-up as the game makes it, from the player's settings files.
    app_state = AppState{};
    configure_from_settings();
    // The show is set up first, so that a press of the player's from the
    // moment the window opens already stops it.
    autoplay_start(presses.data(), static_cast<int>(presses.size()), pace_ms);
    if (platform_init() == -1) return -1;

    load_sounds();

    // The level as the challenge series plays it, on copies, but without its
    // pauses (the first press comes right after the first frame) and without
    // its marker: watching is not playing, and the saves stay as they are.
    play_sound(app_state.challenge_music, PlayLoop, 1);
    Field field = level.initial_field;
    PieceSet pieces = level.tray;
    run_puzzle(field, pieces, chain_goal);
    stop_sound(app_state.challenge_music);

    platform_shutdown();
    return 0;
}

}  // namespace solver
