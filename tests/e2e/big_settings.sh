#!/bin/bash
# Four 2 GB settings files (sparse: all zero bytes, each one a character)
# do not hold up the start: only the first few characters of a settings
# file matter, and only those are read. The window shows its title within a
# second of the time a normal start takes, measured here beside it, and the
# settings are those of long files: a window, and the game ends normally.
#
#   big_settings.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"

e2e_need truncate

e2e_start_xvfb
e2e_prepare_folder 1

# Seconds from the start of the game to the title on screen, into ELAPSED;
# the game is then closed through "Exit".
time_to_title() {
    local t0 t1
    t0=$(date +%s.%N)
    e2e_start_game
    e2e_find_window
    e2e_wait_for 100 "$1: no title within 10 s" e2e_title_shown
    t1=$(date +%s.%N)
    e2e_press Down
    e2e_press Down
    e2e_press Down
    e2e_press Return
    e2e_wait_exit 5
    [ "$GAME_STATUS" = 0 ] || e2e_fail "$1: exit status $GAME_STATUS"
    ELAPSED=$(echo "$t0 $t1" | awk '{ printf "%.3f", $2 - $1 }')
}

time_to_title "normal start"
normal=$ELAPSED

for name in screen speed select cansel; do
    truncate -s 2G "$GAME_DIR/Configuration_data/$name" || e2e_fail "cannot make a 2 GB file"
done
time_to_title "2 GB settings files"
big=$ELAPSED

echo "title after ${normal} s normally, after ${big} s with four 2 GB settings files"
awk -v n="$normal" -v b="$big" 'BEGIN { exit !(b <= n + 1.0) }' ||
    e2e_fail "the title took ${big} s with 2 GB settings files against ${normal} s"
echo "big settings: ok"
