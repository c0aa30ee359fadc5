#!/bin/bash
# A 2 GB file of nothing but carriage returns as three settings files, the
# eight level markers and the six practice logs at once (hard links): every
# read stops after a fixed number of bytes, carriage returns counted, so the
# title and the record screen appear within a second of the times of a
# normal folder, measured here beside them. The game then ends normally.
#
#   big_crs.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"

e2e_start_xvfb
e2e_prepare_folder 1

# "Record", in red at (50, 50), and no title bar.
record_shown() {
    ! e2e_title_shown && [ "$(e2e_count "$E2E_SNAP" 50 50 250 114 255 0 0)" -gt 200 ]
}

now() { date +%s.%N; }
seconds() { echo "$1 $2" | awk '{ printf "%.3f", $2 - $1 }'; }

# Seconds to the title into TITLE_S and from Enter on "Record" to the record
# screen into RECORD_S; the game is then left through "Exit".
time_screens() {
    local t0 t1
    t0=$(now)
    e2e_start_game
    e2e_find_window
    e2e_wait_for 200 "$1: no title within 20 s" e2e_title_shown
    t1=$(now)
    TITLE_S=$(seconds "$t0" "$t1")
    e2e_press Down
    e2e_press Down
    xdotool keydown Return
    t0=$(now)
    e2e_wait_for 200 "$1: no record screen within 20 s" record_shown
    t1=$(now)
    xdotool keyup Return
    RECORD_S=$(seconds "$t0" "$t1")
    sleep 0.2
    e2e_press Return # back to the title
    e2e_wait_for 50 "$1: no title after the record screen" e2e_title_shown
    e2e_press Down
    e2e_press Return
    e2e_wait_exit 10
    [ "$GAME_STATUS" = 0 ] || e2e_fail "$1: exit status $GAME_STATUS"
}

time_screens "normal folder"
normal_title=$TITLE_S normal_record=$RECORD_S

head -c 2G /dev/zero | tr '\0' '\r' >"$E2E_TMP/crs" || e2e_fail "cannot make a 2 GB file"
for name in Configuration_data/speed Configuration_data/select Configuration_data/cansel \
    Save_data/Level{1..8}_Save Save_data/log_{easy,normal,hard}_{hands,chain}; do
    ln -f "$E2E_TMP/crs" "$GAME_DIR/$name" || e2e_fail "cannot link $name"
done
# The 2 GB go to the disk before the clock runs: the game is measured, not
# the disk's writing back of a file just made.
sync
time_screens "2 GB of carriage returns"
big_title=$TITLE_S big_record=$RECORD_S

echo "title after ${normal_title} s normally, ${big_title} s with 2 GB of carriage returns"
echo "record screen after ${normal_record} s normally, ${big_record} s with 2 GB of carriage returns"
awk -v n="$normal_title" -v b="$big_title" 'BEGIN { exit !(b <= n + 1.0) }' ||
    e2e_fail "the title took ${big_title} s against ${normal_title} s"
awk -v n="$normal_record" -v b="$big_record" 'BEGIN { exit !(b <= n + 1.0) }' ||
    e2e_fail "the record screen took ${big_record} s against ${normal_record} s"
cmp -s <(head -c 4096 "$GAME_DIR/Save_data/Level1_Save") <(head -c 4096 /dev/zero | tr '\0' '\r') ||
    e2e_fail "a marker was changed by looking at it"
echo "big carriage returns: ok"
