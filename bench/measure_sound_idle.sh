#!/bin/bash
# Measures what the game and its sound server cost while the game waits at
# the title: CPU (from the kernel's per-thread run-time counters) and
# wake-ups (context switches) a second, of the game and of the server, and
# the latency the server runs its sink at.
#
#   bench/measure_sound_idle.sh <build dir> [seconds] [runs]
#
# Each set-up runs `runs` times (3 unless given), `seconds` (20) each; the
# median run by total CPU is reported, the others listed after it.
#
# Three set-ups, each from a fresh game folder in a window under Xvfb:
#   - PulseAudio: a server of its own (a null sink, no hardware), started
#     here and stopped at the end, the game on SDL's pulseaudio driver, the
#     default menu music looping at the title;
#   - the same with the six sound files removed: nothing sounds;
#   - SDL's dummy driver, the menu music looping.
# Budget: at the title, game and server together at most 2 % of a core
# under PulseAudio (half the better of two other games of this kind, which
# measured 4.0 % and 4.4 % here); on the dummy driver 0.05 %.
here=$(dirname "$(readlink -f "$0")")
build=${1:?usage: measure_sound_idle.sh <build dir> [seconds]}
seconds=${2:-20}
runs=${3:-3}
source "$here/../tests/e2e/lib.sh" "$build/tamafuri" "$here/.." "$build"
e2e_need pulseaudio pactl

e2e_start_xvfb

# A PulseAudio server of our own, reached through its socket only.
PA_PID=
pa_dir="$E2E_TMP/pulse"
stop_pulse() {
    if [ -n "$PA_PID" ]; then
        kill "$PA_PID" 2>/dev/null
        wait "$PA_PID" 2>/dev/null
    fi
    e2e_cleanup
}
trap stop_pulse EXIT
mkdir -p "$pa_dir/run" "$pa_dir/home" "$pa_dir/config" && chmod 700 "$pa_dir/run"
export PULSE_SERVER="unix:$pa_dir/run/native"
XDG_RUNTIME_DIR="$pa_dir/run" HOME="$pa_dir/home" XDG_CONFIG_HOME="$pa_dir/config" \
    pulseaudio --daemonize=no --exit-idle-time=-1 -n --disallow-exit --use-pid-file=no \
    --load="module-null-sink sink_name=null" \
    --load="module-native-protocol-unix socket=$pa_dir/run/native auth-anonymous=1" \
    --load="module-suspend-on-idle" >"$pa_dir/log" 2>&1 &
PA_PID=$!
for ((i = 0; i < 100; i++)); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.05
done
pactl info >/dev/null 2>&1 || e2e_fail "cannot start pulseaudio: $(tail -n 3 "$pa_dir/log")"

# CPU nanoseconds and context switches so far of every thread of a process.
usage() {
    local total=0 switches=0 t ns v n
    for t in /proc/"$1"/task/*; do
        read -r ns _ <"$t/schedstat" 2>/dev/null && total=$((total + ns))
        while read -r v n; do
            case $v in voluntary_ctxt_switches: | nonvoluntary_ctxt_switches:) switches=$((switches + n)) ;; esac
        done <"$t/status"
    done
    echo "$total $switches"
}

# measure NAME DRIVER: starts the game, waits at the title, measures; prints
# one line, total CPU first.
measure() {
    local name=$1 driver=$2 g0 g1 p0 p1 s0 s1 gw0 gw1 pw0 pw1 latency
    SDL_AUDIODRIVER=$driver e2e_start_game
    e2e_find_window
    e2e_wait_for 50 "$name: the title screen did not appear" e2e_title_shown
    sleep 3
    read -r g0 gw0 <<<"$(usage "$GAME_PID")"
    read -r p0 pw0 <<<"$(usage "$PA_PID")"
    s0=$EPOCHREALTIME
    sleep "$seconds"
    read -r g1 gw1 <<<"$(usage "$GAME_PID")"
    read -r p1 pw1 <<<"$(usage "$PA_PID")"
    s1=$EPOCHREALTIME
    # The latency the server set its sink to for the game's stream.
    latency=$(pactl list sinks 2>/dev/null | sed -n 's/.*configured \([0-9]*\) usec.*/\1/p' | head -n 1)
    state=$(pactl list sinks short 2>/dev/null | awk '{print $NF}' | head -n 1)
    awk -v g="$((g1 - g0))" -v p="$((p1 - p0))" -v gw="$((gw1 - gw0))" -v pw="$((pw1 - pw0))" \
        -v a="$s0" -v b="$s1" -v l="${latency:-0}" -v st="$state" 'BEGIN {
        t = b - a
        printf "%.3f %% of a core: game %.3f %% + server %.3f %%; wake-ups a second %.1f + %.1f; sink %s", \
            (g + p) / (t * 1e7), g / (t * 1e7), p / (t * 1e7), gw / t, pw / t, st
        if (st == "RUNNING") printf " at %.1f ms", l / 1000
        printf "\n" }'
    kill "$GAME_PID"
    e2e_wait_exit 10
}

# run NAME DRIVER: `runs` measurements, the median first.
run() {
    local i lines=()
    for ((i = 0; i < runs; i++)); do lines+=("$(measure "$1" "$2")"); done
    printf '%s\n' "${lines[@]}" | sort -n | awk -v n="$1" -v m="$(((runs + 1) / 2))" '
        { line[NR] = $0 }
        END { print n ": " line[m]; for (i = 1; i <= NR; i++) if (i != m) print "    other run: " line[i] }'
}

e2e_prepare_folder 1
run "PulseAudio, menu music" pulseaudio
[ -n "$PULSE_ONLY" ] || run "dummy driver, menu music" dummy
rm -f "$GAME_DIR"/Sound_Effect/* "$GAME_DIR"/Music/*
run "PulseAudio, no sound files" pulseaudio
run "dummy driver, no sound files" dummy
# With nothing connected the server suspends its sink: what it costs then.
sleep 6
read -r p0 pw0 <<<"$(usage "$PA_PID")"
s0=$EPOCHREALTIME
sleep "$seconds"
read -r p1 pw1 <<<"$(usage "$PA_PID")"
s1=$EPOCHREALTIME
awk -v p="$((p1 - p0))" -v pw="$((pw1 - pw0))" -v a="$s0" -v b="$s1" \
    'BEGIN { printf "the server alone, no client: %.3f %% of a core, %.1f wake-ups a second\n", p / ((b - a) * 1e7), pw / (b - a) }'
