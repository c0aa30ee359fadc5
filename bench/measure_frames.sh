#!/bin/bash
# Measures the real game's main thread under Xvfb, in a window and full
# screen at 1920 x 1080 and 3840 x 2160:
#   - CPU a frame: the title's cursor moved Down and Up again and again, one
#     frame a press (the key events, the drawing and the presenting), and
#     the title and the record screen in turn, a new picture each frame;
#   - CPU and wake-ups while the field settles after a drop in a practice
#     game (999 ms a step: no speed file), and over the 2000 ms pause before
#     the game.
# CPU and wake-ups are the kernel's per-thread counters
# (/proc/<pid>/task/<tid>/schedstat: run time, and how often the thread was
# put on a processor).
#
#   bench/measure_frames.sh <build dir> [presses]
#
# Sound goes to SDL's dummy driver unless SDL_AUDIODRIVER says otherwise.
# Targets: settling at most 1 % of a core; a frame at 3840 x 2160 within
# twice the windowed frame.
here=$(dirname "$(readlink -f "$0")")
build=${1:?usage: measure_frames.sh <build dir> [presses]}
presses=${2:-40}
source "$here/../tests/e2e/lib.sh" "$build/tamafuri" "$here/.." "$build"

# Run time (ns) and run count of the game's main thread.
main_stat() {
    local ns wait count
    read -r ns wait count <"/proc/$GAME_PID/task/$GAME_PID/schedstat" || e2e_fail "the game has gone"
    echo "$ns $count"
}

# Prints "<what>: X ms CPU in S s (P % of a core), W wake-ups a second"
# for the main thread from the readings $2 (before) and $3 (after) taken at
# the wall-clock moments $4 and $5.
report() {
    awk -v what="$1" -v a="$2" -v b="$3" -v t0="$4" -v t1="$5" 'BEGIN {
        split(a, x, " "); split(b, y, " "); s = t1 - t0
        printf "  %s: %.2f ms CPU in %.2f s (%.2f %% of a core), %.0f wake-ups a second\n",
            what, (y[1] - x[1]) / 1e6, s, (y[1] - x[1]) / (s * 1e7), (y[2] - x[2]) / s }'
}

# One size: $1 the Xvfb screen, $2 characters in the screen file (1
# windowed, 0 full screen).
measure() {
    local screen=$1 windowed=$2 i a b t0 t1
    e2e_start_xvfb "$screen"
    e2e_prepare_folder "$windowed"
    e2e_start_game
    e2e_find_window
    e2e_wait_for 50 "no title screen" e2e_title_shown
    sleep 0.5
    echo "$screen, $([ "$windowed" = 1 ] && echo "a 640 x 480 window" || echo "full screen")"

    # Cursor moves: Down from "Practice Mode", Up back; each press one frame.
    a=$(main_stat)
    for ((i = 0; i < presses; i++)); do
        if ((i % 2 == 0)); then xdotool key Down; else xdotool key Up; fi
        sleep 0.05
    done
    sleep 0.3
    b=$(main_stat)
    awk -v n="$presses" -v a="$a" -v b="$b" 'BEGIN {
        split(a, x, " "); split(b, y, " ")
        printf "  a cursor move (one frame): %.3f ms CPU, over %d presses\n", (y[1] - x[1]) / 1e6 / n, n }'

    # "Record" and back, again and again: each frame changes the whole
    # picture (with the record screen's reading of the save files, and the
    # 500 ms pause after the confirm, in between).
    xdotool key Down
    sleep 0.1
    xdotool key Down
    sleep 0.3
    a=$(main_stat)
    for ((i = 0; i < 5; i++)); do
        xdotool key Return
        sleep 0.8
        xdotool key Return
        sleep 0.2
    done
    sleep 0.3
    b=$(main_stat)
    awk -v a="$a" -v b="$b" 'BEGIN {
        split(a, x, " "); split(b, y, " ")
        printf "  a new screen (one frame, the record screen or the title): %.3f ms CPU, over 10 frames\n", (y[1] - x[1]) / 1e6 / 10 }'
    xdotool key Up
    sleep 0.1
    xdotool key Up
    sleep 0.3

    # "Practice Mode", "few": the 2000 ms pause before the game.
    xdotool key Return
    sleep 0.8
    xdotool key Return
    t0=$EPOCHREALTIME
    a=$(main_stat)
    sleep 1.5
    b=$(main_stat)
    t1=$EPOCHREALTIME
    report "1.5 s of the pause before the game" "$a" "$b" "$t0" "$t1"
    e2e_wait_for 50 "no puzzle screen" e2e_puzzle_shown
    sleep 0.3

    # Take the first piece and drop it: the field settles, 999 ms a step.
    xdotool key Return
    sleep 0.3
    xdotool key Return
    sleep 0.3
    t0=$EPOCHREALTIME
    a=$(main_stat)
    sleep 3
    b=$(main_stat)
    t1=$EPOCHREALTIME
    report "3 s of settling after a drop" "$a" "$b" "$t0" "$t1"

    kill -TERM "$GAME_PID"
    e2e_wait_exit 5
    kill "$XVFB_PID"
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
}

measure 1024x768x24 1
measure 1920x1080x24 0
measure 3840x2160x24 0
