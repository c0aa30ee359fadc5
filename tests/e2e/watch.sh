#!/bin/bash
# tamafuri-solve --watch in a real window: levels 1 and 5 are played to
# "Mission is complete." at a fast pace, the player's Enter ends the show
# with status 0, and Save_data stays byte for byte as it was. A key of the
# player's in the middle of a slow show, or closing its window, stops it at
# once with status 0. Bad levels exit with 2 and open no window.
#
#   watch.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"

SOLVER="$BUILD_DIR/tamafuri-solve"
[ -x "$SOLVER" ] || e2e_fail "no tamafuri-solve in $BUILD_DIR"

e2e_start_xvfb
e2e_prepare_folder 1 3   # windowed, settling without pauses

# Saves of a player who has played before: a cleared level, a played one
# and a practice log.
printf 'cleared\001\377' >"$GAME_DIR/Save_data/Level1_Save"
: >"$GAME_DIR/Save_data/Level3_Save"
printf '\020\040\060' >"$GAME_DIR/Save_data/log_easy_hands"
saves() { (cd "$GAME_DIR" && find Save_data Configuration_data -print0 | sort -z | xargs -0 sha256sum 2>&1); }
saves >"$E2E_TMP/saves.before"

# Starts the solver's show in the game folder, reporting its first frame and
# each generated press on standard error.
start_watch() {
    rm -f "$E2E_TMP/game.err"
    (cd "$GAME_DIR" && exec env SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" TAMAFURI_REPORT_FIRST_FRAME=1 \
        "$SOLVER" "$@" >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err") &
    GAME_PID=$!
}

# "played total" of the last generated press reported, or "0 0".
presses_played() {
    local line
    line=$(grep 'generated press' "$E2E_TMP/game.err" 2>/dev/null | tail -n 1)
    if [ -z "$line" ]; then echo "0 0"; else sed 's/.*generated press \([0-9]*\) of \([0-9]*\) .*/\1 \2/' <<<"$line"; fi
}

# ---- Levels 1 and 5, played to the end -------------------------------------------
for level in 1 5; do
    start_watch --watch "$level" --pace=40
    e2e_find_window
    e2e_wait_for 200 "level $level: no \"Mission is complete.\"" e2e_complete_shown
    read -r played total < <(presses_played)
    [ "$total" -gt 0 ] && [ "$played" -eq "$total" ] || e2e_fail "level $level: $played of $total presses played"
    sleep 0.3
    kill -0 "$GAME_PID" 2>/dev/null || e2e_fail "level $level: the show ended before the player's Enter"
    e2e_press Return
    e2e_wait_exit 5
    [ "$GAME_STATUS" -eq 0 ] || e2e_fail "level $level: exit status $GAME_STATUS"
    saves | cmp -s - "$E2E_TMP/saves.before" || e2e_fail "level $level: Save_data or the settings changed"
    echo "level $level: $total presses played, won, ended by Enter"
done

# ---- The player's own key stops a slow show ----------------------------------------
start_watch --watch 5 --pace=400
e2e_find_window
e2e_wait_for 50 "no puzzle screen" e2e_puzzle_shown
for ((i = 0; i < 50; i++)); do
    read -r played total < <(presses_played)
    [ "$played" -ge 2 ] && break
    sleep 0.1
done
[ "$played" -ge 2 ] || e2e_fail "the show did not start"
xdotool keydown space
t0=$EPOCHREALTIME
xdotool keyup space
e2e_wait_exit 3
t1=$EPOCHREALTIME
[ "$GAME_STATUS" -eq 0 ] || e2e_fail "exit status $GAME_STATUS after the player's key"
read -r after total < <(presses_played)
# One press may have come between reading the count and the key.
[ "$after" -le $((played + 1)) ] || e2e_fail "presses went on after the player's key: $played, then $after"
[ "$after" -lt "$total" ] || e2e_fail "the whole show was played"
awk -v a="$t0" -v b="$t1" 'BEGIN {exit !(b - a < 2)}' || e2e_fail "the show did not stop at once"
echo "the player's key stopped the show after $after of $total presses"

# ---- Closing the window stops it too -------------------------------------------------
start_watch --watch 5 --pace=400
e2e_find_window
e2e_wait_for 50 "no puzzle screen" e2e_puzzle_shown
sleep 0.5
e2e_close_window "$WID"
e2e_wait_exit 3
[ "$GAME_STATUS" -eq 0 ] || e2e_fail "exit status $GAME_STATUS after closing the window"
read -r after total < <(presses_played)
[ "$after" -lt "$total" ] || e2e_fail "the whole show was played"
saves | cmp -s - "$E2E_TMP/saves.before" || e2e_fail "Save_data or the settings changed"

# ---- Bad levels: status 2, no window ----------------------------------------------------
for arg in 9 x 0; do
    start_watch --watch "$arg"
    e2e_wait_exit 5
    [ "$GAME_STATUS" -eq 2 ] || e2e_fail "--watch $arg: exit status $GAME_STATUS"
    grep -q "no level '$arg'" "$E2E_TMP/game.err" || e2e_fail "--watch $arg: $(cat "$E2E_TMP/game.err")"
    grep -q 'first frame' "$E2E_TMP/game.err" && e2e_fail "--watch $arg opened a window"
done

echo "PASS: levels 1 and 5 watched to the won message, the player's key and a close stop the show, saves untouched"
