#!/bin/bash
# Closing the window ends the game with status 0: the window manager's close
# request (WM_DELETE_WINDOW), also while the window is in the background, and
# the system's request to terminate -- at the title, in the pause before a
# practice game, and while the field settles after a drop (the waits sleep
# there, and still hear of it).
#
#   close.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"

e2e_start_xvfb
e2e_prepare_folder 1

# run_case NAME HOW [WHERE]: WHERE is the title unless "pause" or
# "settling".
run_case() {
    local name=$1 how=$2 where=${3:-title}
    e2e_start_game
    e2e_find_window
    sleep 0.3
    kill -0 "$GAME_PID" 2>/dev/null || e2e_fail "$name: the game ended by itself"
    case $where in
    pause)
        # "Practice Mode", "few": the 2000 ms pause before the game.
        e2e_press Return
        sleep 0.6
        e2e_press Return
        ;;
    settling)
        # The first piece taken and dropped: the field settles, 999 ms a
        # step.
        e2e_press Return
        sleep 0.6
        e2e_press Return
        e2e_wait_for 50 "$name: no puzzle screen" e2e_puzzle_shown
        e2e_press Return
        e2e_press Return
        ;;
    esac
    case $how in
    close)
        e2e_close_window "$WID"
        ;;
    background)
        # Focus moves to the root window: the game stands still, but a close
        # request still ends it.
        xdotool windowfocus "$(xdotool search --maxdepth 0 --name '')" 2>/dev/null ||
            e2e_fail "cannot move the focus away"
        sleep 0.3
        kill -0 "$GAME_PID" 2>/dev/null || e2e_fail "$name: the game ended in the background"
        e2e_close_window "$WID"
        ;;
    terminate)
        kill -TERM "$GAME_PID"
        ;;
    esac
    # After the pause before a game, or an abandoned game, practice mode
    # waits 2000 ms more before the game ends.
    e2e_wait_exit 6
    [ "$GAME_STATUS" -eq 0 ] || e2e_fail "$name: exit status $GAME_STATUS"
    echo "ok: $name"
}

run_case "close button" close
run_case "close button in the background" background
run_case "terminate signal" terminate
run_case "close button in the pause before a game" close pause
run_case "close button while the field settles" close settling
run_case "terminate signal while the field settles" terminate settling
echo "PASS: close"
