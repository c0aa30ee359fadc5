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
e2e_start_game
e2e_find_window
e2e_wait_for 50 "no title screen" e2e_title_shown
e2e_press Down
e2e_press Return
e2e_wait_for 30 "no level menu" e2e_level_menu_shown
e2e_press Return
e2e_wait_for 50 "no puzzle screen" e2e_puzzle_shown
e2e_press Return    # take the piece
for _ in 1 2 3; do e2e_press Right; done

# Both keys reach the game in one go: it is stopped while they go down.
kill -STOP "$GAME_PID"
xdotool keydown Right keydown Return
sleep 0.1
kill -CONT "$GAME_PID"
sleep 0.1
xdotool keyup Right keyup Return
e2e_wait_for 30 "Right and Enter together did not move and drop the piece" e2e_complete_shown
e2e_press Return
echo "together: ok"
