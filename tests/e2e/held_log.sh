#!/bin/bash
# A practice win saved while another program holds a log: the game waits,
# says once on standard error which log is held, and its window goes on
# answering -- a close request, or the system's terminate signal, ends it at
# once. The record waits in the game's journal, and the next start, with the
# log let go, completes it: both logs hold it exactly once.
#
# The practice field is made from the C library's random numbers; a small
# library in LD_PRELOAD hands the game a fixed series of them, which makes
# a field of two rows of pairs and a tray of one-colour pieces that ten
# drops clear.
#
#   held_log.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"
e2e_need cc

cat >"$E2E_TMP/rand.c" <<'EOF'
/* The field, two batches of ten draws (mod 5: the colour, 0 none), then the
   eight pieces, four draws each (mod 4, plus 1: the colour). */
static const int draws[] = {
    1, 1, 2, 2, 3, 3, 4, 4, 1, 1, /* bottom row: R R G G B B M M R R */
    2, 2, 3, 3, 4, 4, 1, 1, 2, 2, /* above it:   G G B B M M R R G G */
    0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, /* red, green, blue, magenta */
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
static unsigned next;
int rand(void) { return next < sizeof draws / sizeof draws[0] ? draws[next++] : 0; }
void srand(unsigned seed) { (void)seed; }
EOF
cc -shared -fPIC -O1 -o "$E2E_TMP/rand.so" "$E2E_TMP/rand.c" || e2e_fail "cannot build the random numbers"

e2e_start_xvfb
e2e_prepare_folder 1 3   # windowed, settling without pauses
hands="$GAME_DIR/Save_data/log_easy_hands"
chain="$GAME_DIR/Save_data/log_easy_chain"

HOLDER_PID=
holder_cleanup() {
    [ -z "$HOLDER_PID" ] || kill "$HOLDER_PID" 2>/dev/null
    e2e_cleanup
}
trap holder_cleanup EXIT

# Holds the log's lock as any program that may read it can, until killed.
hold() {
    "$PYTHON" -c '
import fcntl, sys, time
f = open(sys.argv[1])
fcntl.flock(f, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(600)
' "$1" >"$E2E_TMP/holder.out" &
    HOLDER_PID=$!
    for _ in $(seq 100); do
        [ "$(cat "$E2E_TMP/holder.out")" = held ] && return 0
        sleep 0.05
    done
    e2e_fail "cannot hold $1"
}
let_go() {
    kill "$HOLDER_PID"
    wait "$HOLDER_PID" 2>/dev/null
    HOLDER_PID=
}

tray=0 column=0
# drop PIECE COLUMN: chooses the tray's piece, moves it over the column
# and drops it.
drop() {
    while [ "$tray" -lt "$1" ]; do e2e_press Down; tray=$((tray + 1)); done
    while [ "$tray" -gt "$1" ]; do e2e_press Up; tray=$((tray - 1)); done
    e2e_press Return
    while [ "$column" -lt "$2" ]; do e2e_press Right; column=$((column + 1)); done
    while [ "$column" -gt "$2" ]; do e2e_press Left; column=$((column - 1)); done
    e2e_press Return
}

# win_practice_while_held LOG: a won Easy game of 10 moves, best chain 1,
# saved while LOG is held.
win_practice_while_held() {
    hold "$1"
    e2e_start_game LD_PRELOAD="$E2E_TMP/rand.so"
    e2e_find_window
    e2e_wait_for 50 "no title screen" e2e_title_shown
    e2e_press Return    # "Practice Mode"
    sleep 0.6
    e2e_press Return    # few dango
    e2e_wait_for 50 "no puzzle screen" e2e_puzzle_shown
    tray=0 column=0
    # Each pair of columns: the upper pair's colour, then the lower's.
    drop 1 0; drop 0 0
    drop 2 2; drop 1 2
    drop 3 4; drop 2 4
    drop 0 6; drop 3 6
    drop 1 8; drop 0 8
    e2e_wait_for 30 "no \"Mission is complete.\"" e2e_complete_shown
    e2e_press Return    # the save begins, and waits
    for _ in $(seq 100); do
        grep -q "is held by another program" "$E2E_TMP/game.err" && break
        sleep 0.05
    done
    grep -q "tamafuri: Save_data/${1##*/} is held by another program; the game waits" "$E2E_TMP/game.err" ||
        e2e_fail "standard error does not say which log is held: $(cat "$E2E_TMP/game.err")"
    kill -0 "$GAME_PID" 2>/dev/null || e2e_fail "the game ended while it waited"
    # Still waiting, the window is there and shows the won game.
    e2e_wait_for 20 "the window no longer shows the game while it waits" e2e_complete_shown
}

# after_next_start: a plain start and "Exit"; then the logs must hold the
# two games.
after_next_start() {
    e2e_start_game
    e2e_find_window
    e2e_wait_for 50 "no title screen at the next start" e2e_title_shown
    for _ in 1 2 3; do e2e_press Down; done
    e2e_press Return
    e2e_wait_exit 5
    [ "$GAME_STATUS" = 0 ] || e2e_fail "the next start ended with $GAME_STATUS"
    [ "$(od -An -tx1 "$hands" | tr -d ' \n')" = 8784bc8786bc ] ||
        e2e_fail "the hands log does not hold 12 and 10 once each: $(od -An -tx1 "$hands")"
    [ "$(od -An -tx1 "$chain" | tr -d ' \n')" = 85bc87bc ] ||
        e2e_fail "the chain log does not hold 3 and 1 once each: $(od -An -tx1 "$chain")"
    [ "$(ls "$GAME_DIR/Save_data" | wc -l)" = 2 ] || e2e_fail "files left behind: $(ls "$GAME_DIR/Save_data")"
}

run_case() {
    local name=$1 log=$2 how=$3
    printf '\x87\x84\xbc' >"$hands"   # one game before: 12 moves
    printf '\x85\xbc' >"$chain"       # and chain 3
    win_practice_while_held "$log"
    case $how in
    close) e2e_close_window "$WID" ;;
    terminate) kill -TERM "$GAME_PID" ;;
    esac
    # The practice mode's closing pause of 2000 ms, then the end.
    e2e_wait_exit 6
    [ "$GAME_STATUS" = 0 ] || e2e_fail "$name: exit status $GAME_STATUS"
    [ "$(grep -c "is held by another program" "$E2E_TMP/game.err")" = 1 ] ||
        e2e_fail "$name: the wait is not said once: $(cat "$E2E_TMP/game.err")"
    grep -q "the next start saves it" "$E2E_TMP/game.err" ||
        e2e_fail "$name: standard error does not say where the record waits: $(cat "$E2E_TMP/game.err")"
    ls "$GAME_DIR/Save_data" | grep -q '^tamafuri-journal\.' || e2e_fail "$name: no journal left for the record"
    let_go
    after_next_start
    echo "ok: $name"
}

run_case "the chain log held, the window closed" "$chain" close
run_case "the hands log held, a terminate signal" "$hands" terminate
echo "PASS: held log"
