#!/bin/bash
# Closing the window ends the game with status 0: the window manager's close
# request (WM_DELETE_WINDOW), also while the window is in the background, and
# the system's request to terminate.
#
#   close.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"

e2e_start_xvfb
e2e_prepare_folder 1

run_case() {
    local name=$1 how=$2
    e2e_start_game
    e2e_find_window
    sleep 0.3
    kill -0 "$GAME_PID" 2>/dev/null || e2e_fail "$name: the game ended by itself"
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
    e2e_wait_exit 3
    [ "$GAME_STATUS" -eq 0 ] || e2e_fail "$name: exit status $GAME_STATUS"
    echo "ok: $name"
}

run_case "close button" close
run_case "close button in the background" background
run_case "terminate signal" terminate
echo "PASS: close"
