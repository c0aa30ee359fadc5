#!/bin/bash
# Keys pressed together act together: in challenge level 1, with the piece
# taken and three columns to the right, Right and Enter go down at the same
# moment. The piece moves one more column and is dropped there (column 4),
# which clears the level.
#
#   together.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"

e2e_start_xvfb
e2e_prepare_folder 1 3   # windowed, settling without pauses
snap="$E2E_TMP/screen.ppm"

wait_for() {
    local tenths=$1 message=$2 i
    shift 2
    for ((i = 0; i < tenths; i++)); do
        e2e_snapshot "$snap"
        if "$@"; then return 0; fi
        sleep 0.1
    done
    e2e_fail "$message"
}
title_shown() { [ "$(e2e_pixels "$snap" 25 25)" = "100 100 50" ]; }
level_menu_shown() { ! title_shown && [ "$(e2e_count "$snap" 55 182 160 214 255 0 0)" -gt 20 ]; }
puzzle_shown() { [ "$(e2e_pixels "$snap" 170 97)" = "255 0 255" ]; }
complete_shown() { [ "$(e2e_count "$snap" 160 230 480 262 255 0 255)" -gt 100 ]; }

e2e_start_game
e2e_find_window
wait_for 50 "no title screen" title_shown
e2e_press Down
e2e_press Return
wait_for 30 "no level menu" level_menu_shown
e2e_press Return
wait_for 50 "no puzzle screen" puzzle_shown
e2e_press Return    # take the piece
for _ in 1 2 3; do e2e_press Right; done

# Both keys reach the game in one go: it is stopped while they go down.
kill -STOP "$GAME_PID"
xdotool keydown Right keydown Return
sleep 0.1
kill -CONT "$GAME_PID"
sleep 0.1
xdotool keyup Right keyup Return
wait_for 30 "Right and Enter together did not move and drop the piece" complete_shown
e2e_press Return
echo "together: ok"
