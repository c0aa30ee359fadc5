#!/bin/bash
# The real game's waits sleep on X11: while the title waits for a key, in
# the 2000 ms pause before a practice game and while the field settles after
# a drop (999 ms a step), the game's main thread is put on a processor only
# a handful of times -- counted by the kernel (the third field of
# /proc/<pid>/task/<tid>/schedstat), not timed. A wait that looked for
# messages every millisecond ran some 750 times a second.
#
#   sleep.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"

e2e_start_xvfb
e2e_prepare_folder 1

runs() {
    local ns wait count
    read -r ns wait count <"/proc/$GAME_PID/task/$GAME_PID/schedstat" || e2e_fail "the game has gone"
    echo "$count"
}

# expect_few WHAT SECONDS LIMIT: the main thread runs at most LIMIT times in
# the next SECONDS.
expect_few() {
    local what=$1 seconds=$2 limit=$3 a b
    a=$(runs)
    sleep "$seconds"
    b=$(runs)
    echo "$what: the main thread ran $((b - a)) times in $seconds s"
    [ $((b - a)) -le "$limit" ] || e2e_fail "$what: the main thread ran $((b - a)) times in $seconds s (at most $limit)"
}

e2e_start_game
e2e_find_window
e2e_wait_for 50 "no title screen" e2e_title_shown
[ -r "/proc/$GAME_PID/task/$GAME_PID/schedstat" ] || {
    echo "SKIP: the kernel keeps no schedstat"
    exit 0
}
sleep 0.5
# The safety net of the key wait wakes it twice a second.
expect_few "waiting at the title" 2 12

# "Practice Mode", "few": the pause before the game.
e2e_press Return
sleep 0.6
xdotool key Return
sleep 0.2
expect_few "the pause before a game" 1.2 10
e2e_wait_for 50 "no puzzle screen" e2e_puzzle_shown

# The first piece taken and dropped: the field settles, a frame and a pause
# each step.
e2e_press Return
e2e_press Return
expect_few "settling" 3 30

kill -TERM "$GAME_PID"
e2e_wait_exit 5
echo "PASS: the waits sleep"
