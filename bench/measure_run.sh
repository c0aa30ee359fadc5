#!/bin/bash
# Measures `./run` when there is nothing to install or rebuild: the time from
# its start to the game's first presented frame (the kit reports the moment
# when TAMAFURI_REPORT_FIRST_FRAME=1), against the game started directly in
# the same folder, over several launches each, under Xvfb.
#
#   bench/measure_run.sh [launches]
#
# Run it after a ./run or ./test has built everything. Target: ./run within
# 1 s of the game's own start.
here=$(dirname "$(readlink -f "$0")")
top=$(readlink -f "$here/..")
launches=${1:-5}
source "$top/tests/e2e/lib.sh" "$top/build/tamafuri" "$top" "$top/build"

e2e_start_xvfb

# Milliseconds from launching "$@" (in the source tree) to the first frame.
first_frame_ms() {
    local t0 line i pid
    t0=$EPOCHREALTIME
    (cd "$top" && exec env SDL_AUDIODRIVER=dummy TAMAFURI_REPORT_FIRST_FRAME=1 "$@" \
        >/dev/null 2>"$E2E_TMP/run.err") &
    pid=$!
    for ((i = 0; i < 400; i++)); do
        line=$(grep -m1 'first frame at' "$E2E_TMP/run.err" 2>/dev/null)
        [ -n "$line" ] && break
        sleep 0.01
    done
    # ./run and the launcher end by starting the game in their own process.
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    [ -n "$line" ] || e2e_fail "no first frame from $*"
    echo "$t0 $(sed 's/.*first frame at \([0-9.]*\) s.*/\1/' <<<"$line")" | awk '{printf "%.0f\n", ($2 - $1) * 1000}'
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

first_frame_ms ./run >/dev/null   # builds what is missing, makes game/
run_ms=() game_ms=()
for ((k = 0; k < launches; k++)); do
    run_ms+=("$(first_frame_ms ./run)")
    game_ms+=("$(first_frame_ms sh -c 'cd game && exec ../build/tamafuri')")
done
r=$(printf '%s\n' "${run_ms[@]}" | median)
g=$(printf '%s\n' "${game_ms[@]}" | median)
echo "./run with nothing to do: ${run_ms[*]} ms (median $r)"
echo "the game alone:           ${game_ms[*]} ms (median $g)"
echo "./run costs $((r - g)) ms more"
