#!/bin/bash
# Measures what the daily pack adds to a start: the time from running the
# launcher to the game's first presented frame, for a plain start and for
# --daily=DATE (the pack made by tamafuri-solve before the window opens),
# alternating, over several launches each; each daily start takes another
# day, so no two make the same pack.
#
#   bench/measure_daily.sh <build dir> [launches]
#
# Target: a daily start at most 1 s slower than a plain one.
here=$(dirname "$(readlink -f "$0")")
build=${1:?usage: measure_daily.sh <build dir> [launches]}
launches=${2:-9}
source "$here/../tests/e2e/lib.sh" "$build/tamafuri" "$here/.." "$build"
launcher="$build/run/bin/tamafuri"
[ -x "$launcher" ] || e2e_fail "no launcher at $launcher"

e2e_start_xvfb
e2e_prepare_folder 1

# Runs the launcher with the options given; sets LAUNCH_MS to the time from
# its start to the game's first frame.
launch() {
    local t0 line at i
    rm -f "$E2E_TMP/game.err"
    t0=$EPOCHREALTIME
    (exec env SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" TAMAFURI_REPORT_FIRST_FRAME=1 \
        "$launcher" "--folder=$GAME_DIR" "$@" >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err") &
    GAME_PID=$!
    for ((i = 0; i < 400; i++)); do
        line=$(grep -m1 'first frame at' "$E2E_TMP/game.err" 2>/dev/null)
        [ -n "$line" ] && break
        sleep 0.02
    done
    [ -n "$line" ] || e2e_fail "no first frame reported: $(cat "$E2E_TMP/game.err")"
    at=$(sed 's/.*first frame at \([0-9.]*\) s.*/\1/' <<<"$line")
    LAUNCH_MS=$(echo "$t0 $at" | awk '{printf "%.0f\n", ($2 - $1) * 1000}')
    kill -TERM "$GAME_PID"
    e2e_wait_exit 5
}

median() { sort -n | sed -n "$(((launches + 1) / 2))p"; }
plain=() daily=()
for ((n = 1; n <= launches; n++)); do
    launch
    plain+=("$LAUNCH_MS")
    launch "--daily=$(printf '2026-12-%02d' "$n")"
    daily+=("$LAUNCH_MS")
done
echo "plain start to first frame (ms): $(printf '%s\n' "${plain[@]}" | sort -n | xargs)"
echo "daily start to first frame (ms): $(printf '%s\n' "${daily[@]}" | sort -n | xargs)"
p=$(printf '%s\n' "${plain[@]}" | median)
d=$(printf '%s\n' "${daily[@]}" | median)
echo "medians: plain $p ms, daily $d ms, the daily pack adds $((d - p)) ms"
