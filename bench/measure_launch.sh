#!/bin/bash
# What the launcher adds to every start, for a plain start (no option, the
# game folder made before):
#   - the processes it starts before the game's exec (strace -f);
#   - its own time up to that exec, over many runs, with /bin/true in the
#     game's place, against /bin/true started alone;
#   - launch to the first presented frame of the real game under Xvfb (the
#     kit reports the moment when TAMAFURI_REPORT_FIRST_FRAME=1), through
#     the launcher and of the game alone in the same folder, alternately.
#
#   bench/measure_launch.sh <build dir> [launches] [launcher]
#
# launcher: a configured launcher script to measure instead of the build's
# (<build dir>/launcher/tamafuri), for comparing with an older one. It runs
# from a scratch prefix of links into the build folder, like build/run.
here=$(dirname "$(readlink -f "$0")")
build=${1:?usage: measure_launch.sh <build dir> [launches] [launcher]}
launches=${2:-9}
source "$here/../tests/e2e/lib.sh" "$build/tamafuri" "$here/.." "$build"
configured=$(readlink -f "${3:-$build/launcher/tamafuri}")
[ -f "$configured" ] || e2e_fail "no launcher at $configured"
rel() { sed -n "s/^$1=//p" "$configured"; }
game_rel=$(rel game_rel) data_rel=$(rel data_rel)

# prefix DIR GAME: a prefix in DIR whose game is GAME.
prefix() {
    mkdir -p "$1/bin" "$(dirname "$1/$game_rel")" "$(dirname "$1/$data_rel")"
    cp "$configured" "$1/bin/tamafuri"
    chmod +x "$1/bin/tamafuri"
    ln -sfn "$2" "$1/$game_rel"
    ln -sfn "$BUILD_DIR/data" "$1/$data_rel"
}
prefix "$E2E_TMP/real" "$GAME_BIN"
prefix "$E2E_TMP/stub" /bin/true
"$BUILD_DIR/make_sounds" "$BUILD_DIR/data" >/dev/null || e2e_fail "make_sounds failed"

export XDG_DATA_HOME="$E2E_TMP/xdg"
folder="$XDG_DATA_HOME/tamafuri"
# The first start makes the folder (a window, 333 ms); the stub ends at once.
"$E2E_TMP/stub/bin/tamafuri" || e2e_fail "the first start failed"
[ -d "$folder/Configuration_data" ] || e2e_fail "the first start made no folder"

# ---- Processes started before the game ----
if command -v strace >/dev/null; then
    strace -f -qq -e trace=fork,vfork,clone,clone3,execve -o "$E2E_TMP/trace" "$E2E_TMP/stub/bin/tamafuri"
    before_game=$(sed "\\|execve(\".*/$game_rel\"|q" "$E2E_TMP/trace")
    forks=$(grep -c -E '(clone|clone3|fork|vfork)\(' <<<"$before_game")
    # Every exec but the launcher's own (the first) and the game's (the last).
    programs=$(grep -o 'execve("[^"]*"' <<<"$before_game" | sed '1d; $d; s/execve("//; s/"$//; s|.*/||' | xargs)
    echo "processes the launcher starts before the game: $forks; programs it runs: ${programs:-none}"
else
    echo "processes the launcher starts before the game: not counted (no strace)"
fi

# ---- The launcher's own time up to the game's exec ----
# per_run COMMAND...: runs it $runs times; sets WALL and CPU to the mean wall
# time and the mean CPU time (user and system, every process) of a run, in ms.
runs=200
per_run() {
    local TIMEFORMAT='%R %U %S' times
    times=$( { time for ((i = 0; i < runs; i++)); do "$@" || exit 1; done; } 2>&1) || e2e_fail "$* failed"
    read -r WALL CPU <<<"$(awk -v n="$runs" '{printf "%.2f %.2f", $1 * 1000 / n, ($2 + $3) * 1000 / n}' <<<"$times")"
}
per_run /bin/true
true_wall=$WALL true_cpu=$CPU
per_run "$E2E_TMP/stub/bin/tamafuri"
echo "start to exit, mean of $runs runs each (wall / CPU):"
echo "  /bin/true alone:                        $true_wall / $true_cpu ms"
echo "  the launcher, then /bin/true as game:   $WALL / $CPU ms"
echo "  the launcher's own:                     $(awk -v a="$WALL" -v b="$true_wall" -v c="$CPU" -v d="$true_cpu" \
    'BEGIN {printf "%.2f / %.2f", a - b, c - d}') ms"

# ---- Launch to the first frame of the real game ----
e2e_start_xvfb

# first_frame COMMAND...: starts the game by COMMAND from the game folder
# and sets MS to the time from launch to its first frame.
first_frame() {
    local t0 line at i
    rm -f "$E2E_TMP/game.err"
    t0=$EPOCHREALTIME
    (cd "$folder" && exec env SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" TAMAFURI_REPORT_FIRST_FRAME=1 "$@" \
        >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err") &
    GAME_PID=$!
    for ((i = 0; i < 400; i++)); do
        line=$(grep -m1 'first frame at' "$E2E_TMP/game.err" 2>/dev/null)
        [ -n "$line" ] && break
        sleep 0.01
    done
    [ -n "$line" ] || e2e_fail "no first frame reported by $*"
    at=$(sed 's/.*first frame at \([0-9.]*\) s.*/\1/' <<<"$line")
    MS=$(awk -v a="$t0" -v b="$at" 'BEGIN {printf "%.1f", (b - a) * 1000}')
    kill -TERM "$GAME_PID"
    e2e_wait_exit 5
}

median() { sort -n | sed -n "$(((launches + 1) / 2))p"; }
alone=()
through=()
first_frame "$GAME_BIN"   # warms the caches for both
for ((n = 0; n < launches; n++)); do
    first_frame "$GAME_BIN"
    alone+=("$MS")
    first_frame "$E2E_TMP/real/bin/tamafuri"
    through+=("$MS")
done
a=$(printf '%s\n' "${alone[@]}" | median)
t=$(printf '%s\n' "${through[@]}" | median)
echo "first frame after launch, $launches launches each, alternately (ms):"
echo "  the game alone:        $(printf '%s\n' "${alone[@]}" | sort -n | xargs); median $a"
echo "  through the launcher:  $(printf '%s\n' "${through[@]}" | sort -n | xargs); median $t"
echo "  difference of the medians: $(awk -v a="$a" -v b="$t" 'BEGIN {printf "%.1f", b - a}') ms"
