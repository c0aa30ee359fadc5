#!/bin/bash
# Measures the real game in a window under Xvfb:
#   - time from launch to the first presented frame (the kit reports the
#     moment when TAMAFURI_REPORT_FIRST_FRAME=1), over several launches;
#   - CPU used while the title screen waits for a key, over 10 s, from the
#     kernel's per-thread run-time counters;
#   - resident memory at the title screen (VmRSS, VmHWM, PSS);
#   - CPU used by the title's 500 ms pause after a confirm.
#
#   bench/measure_game.sh <build dir> [launches]
#
# Sound goes to SDL's dummy driver unless SDL_AUDIODRIVER says otherwise.
# Targets: first frame < 100 ms, idle CPU < 0.1 % of a core, RSS < 16 MiB.
here=$(dirname "$(readlink -f "$0")")
build=${1:?usage: measure_game.sh <build dir> [launches]}
launches=${2:-5}
source "$here/../tests/e2e/lib.sh" "$build/tamafuri" "$here/.." "$build"

e2e_start_xvfb
e2e_prepare_folder 1

# Starts the game; sets LAUNCH_MS to the time from launch to its first frame.
launch() {
    local t0 line at i
    rm -f "$E2E_TMP/game.err"
    t0=$EPOCHREALTIME
    e2e_start_game TAMAFURI_REPORT_FIRST_FRAME=1
    for ((i = 0; i < 200; i++)); do
        line=$(grep -m1 'first frame at' "$E2E_TMP/game.err" 2>/dev/null)
        [ -n "$line" ] && break
        sleep 0.025
    done
    [ -n "$line" ] || e2e_fail "no first frame reported"
    at=$(sed 's/.*first frame at \([0-9.]*\) s.*/\1/' <<<"$line")
    LAUNCH_MS=$(echo "$t0 $at" | awk '{printf "%.1f\n", ($2 - $1) * 1000}')
    LAUNCH_CPU=$(sed 's/.* \([0-9.]*\) ms CPU.*/\1/' <<<"$line")
}

stop_game() {
    kill -TERM "$GAME_PID"
    e2e_wait_exit 5
}

# Nanoseconds of CPU used so far by every thread of the game.
cpu_ns() {
    local total=0 t ns
    for t in /proc/"$GAME_PID"/task/*; do
        read -r ns _ <"$t/schedstat" && total=$((total + ns))
    done
    echo "$total"
}

threads_ns() {
    local t ns
    for t in /proc/"$GAME_PID"/task/*; do
        read -r ns _ <"$t/schedstat"
        echo "${t##*/} $(tr -d ' ' <"$t/comm") $ns"
    done
}

median() { sort -n | sed -n "$(((launches + 1) / 2))p"; }
times=()
cpus=()
for ((n = 0; n < launches; n++)); do
    launch
    times+=("$LAUNCH_MS")
    cpus+=("$LAUNCH_CPU")
    stop_game
done
echo "first frame after launch, $launches launches (ms): $(printf '%s\n' "${times[@]}" | sort -n | xargs)"
echo "  median $(printf '%s\n' "${times[@]}" | median) ms wall, $(printf '%s\n' "${cpus[@]}" | median) ms CPU by then"

launch
e2e_find_window
sleep 2
before=$(threads_ns)
c0=$(cpu_ns)
s0=$EPOCHREALTIME
sleep 10
c1=$(cpu_ns)
s1=$EPOCHREALTIME
after=$(threads_ns)
awk -v c="$((c1 - c0))" -v a="$s0" -v b="$s1" \
    'BEGIN {printf "idle at the title: %.3f %% of a core (%.2f ms CPU in %.1f s)\n", c / ((b - a) * 1e7), c / 1e6, b - a}'
join <(sort <<<"$before") <(sort <<<"$after") |
    awk '{printf "  thread %-7s %-16s %.2f ms\n", $1, $2, ($5 - $3) / 1e6}'

rss=$(awk '/^VmRSS/ {print $2}' /proc/"$GAME_PID"/status)
hwm=$(awk '/^VmHWM/ {print $2}' /proc/"$GAME_PID"/status)
pss=$(awk '/^Pss:/ {print $2}' /proc/"$GAME_PID"/smaps_rollup)
anon=$(awk '/^Pss_Anon:/ {print $2}' /proc/"$GAME_PID"/smaps_rollup)
awk -v r="$rss" -v h="$hwm" -v p="$pss" -v a="$anon" \
    'BEGIN {printf "memory at the title: VmRSS %.1f MiB, VmHWM %.1f MiB, PSS %.1f MiB (anonymous %.1f MiB)\n", r / 1024, h / 1024, p / 1024, a / 1024}'

# "Record": the confirm sound, then the 500 ms pause, during which the game
# sleeps unless a message comes; then the record screen waits.
e2e_press Down
e2e_press Down
main_ns() { read -r ns _ <"/proc/$GAME_PID/task/$GAME_PID/schedstat" && echo "$ns"; }
m0=$(main_ns)
xdotool key Return
sleep 1
m1=$(main_ns)
echo "main thread over the 500 ms confirm pause and 0.5 s on the record screen: $(((m1 - m0) / 1000000)) ms CPU"

# Back to the title and "Exit": the program ends with status 0.
for key in Return Down Return; do e2e_press "$key"; done
e2e_wait_exit 5
echo "exit status after \"Exit\": $GAME_STATUS"
