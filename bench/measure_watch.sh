#!/bin/bash
# Measures tamafuri-solve --watch in a real window under Xvfb, for every
# level: the time from launch to the first presented frame (the search runs
# before the window opens), and from the first frame to the first generated
# key press (requirement: under 300 ms). The kit reports both moments when
# TAMAFURI_REPORT_FIRST_FRAME=1.
#
#   bench/measure_watch.sh <build dir> [launches per level]
#
# Sound goes to SDL's dummy driver unless SDL_AUDIODRIVER says otherwise.
here=$(dirname "$(readlink -f "$0")")
build=${1:?usage: measure_watch.sh <build dir> [launches per level]}
launches=${2:-3}
source "$here/../tests/e2e/lib.sh" "$build/tamafuri" "$here/.." "$build"
solver="$BUILD_DIR/tamafuri-solve"
[ -x "$solver" ] || e2e_fail "no tamafuri-solve in $BUILD_DIR"

e2e_start_xvfb
e2e_prepare_folder 1 2   # windowed, the default 333 ms settling

# The wall-clock seconds of the first line of game.err matching $1.
moment() { grep -m1 "$1" "$E2E_TMP/game.err" 2>/dev/null | sed 's/.* at \([0-9.]*\) s.*/\1/'; }

worst=0
for level in 1 2 3 4 5 6 7 8; do
    starts=()
    firsts=()
    for ((n = 0; n < launches; n++)); do
        rm -f "$E2E_TMP/game.err"
        t0=$EPOCHREALTIME
        (cd "$GAME_DIR" && exec env SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" TAMAFURI_REPORT_FIRST_FRAME=1 \
            "$solver" --watch "$level" >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err") &
        GAME_PID=$!
        press=
        for ((i = 0; i < 200; i++)); do
            press=$(moment 'generated press 1 of')
            [ -n "$press" ] && break
            sleep 0.025
        done
        [ -n "$press" ] || e2e_fail "level $level: no generated press reported"
        frame=$(moment 'first frame')
        starts+=("$(awk -v a="$t0" -v b="$frame" 'BEGIN {printf "%.1f", (b - a) * 1000}')")
        firsts+=("$(awk -v a="$frame" -v b="$press" 'BEGIN {printf "%.1f", (b - a) * 1000}')")
        kill -TERM "$GAME_PID"
        e2e_wait_exit 5
    done
    max=$(printf '%s\n' "${firsts[@]}" | sort -n | tail -n 1)
    echo "level $level: launch to first frame (ms): ${starts[*]}; first frame to first press (ms): ${firsts[*]}"
    worst=$(awk -v a="$worst" -v b="$max" 'BEGIN {print (b > a ? b : a)}')
done
echo "slowest first press after the first frame: $worst ms (requirement: < 300 ms)"
awk -v w="$worst" 'BEGIN {exit !(w < 300)}'
