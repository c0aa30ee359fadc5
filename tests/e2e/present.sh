#!/bin/bash
# The picture after frames that send only what changed: in a window made
# larger (1366 x 768: 1x in the middle; 1920 x 1080: 2x), after the window
# was unmapped and mapped again (its content lost), and full screen with the
# fill scaling, every screenshot shows the title with the cursor where the
# keys put it, each pixel the nearest one of the same frame taken in a
# 640 x 480 window, and black bars around it.
#
#   present.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"

e2e_start_xvfb 1920x1080x24
e2e_prepare_folder 1

# shoot_until OUT X Y W H REFERENCE: takes screenshots into OUT until one
# shows REFERENCE in (X, Y, W, H) with black around it (up to 5 s).
shoot_until() {
    local out=$1 x=$2 y=$3 w=$4 h=$5 ref=$6 i
    for ((i = 0; i < 50; i++)); do
        e2e_snapshot "$out"
        e2e_compare_picture "$ref" "$out" "$x" "$y" "$w" "$h" >"$E2E_TMP/compare.out" 2>&1 && return 0
        sleep 0.1
    done
    e2e_fail "no $ref in ($x, $y, $w, $h) of $out: $(cat "$E2E_TMP/compare.out")"
}

# The references: the title in a 640 x 480 window, the cursor on the first
# item and on the second.
e2e_start_game
e2e_find_window
e2e_wait_for 50 "no title screen" e2e_title_shown
sleep 0.3
e2e_snapshot "$E2E_TMP/item0.ppm"
e2e_press Down
sleep 0.2
e2e_snapshot "$E2E_TMP/item1.ppm"
cmp -s "$E2E_TMP/item0.ppm" "$E2E_TMP/item1.ppm" && e2e_fail "Down did not move the cursor"

# A larger window, 1x in the middle: the whole window is sent; then a key
# changes two items, and only they are sent.
xdotool windowsize --sync "$WID" 1366 768
shoot_until "$E2E_TMP/shot.ppm" 363 144 640 480 "$E2E_TMP/item1.ppm"
e2e_press Up
shoot_until "$E2E_TMP/shot.ppm" 363 144 640 480 "$E2E_TMP/item0.ppm"

# Larger again, the whole screen: 2x.
xdotool windowmove --sync "$WID" 0 0
xdotool windowsize --sync "$WID" 1920 1080
shoot_until "$E2E_TMP/shot.ppm" 320 60 1280 960 "$E2E_TMP/item0.ppm"
e2e_press Down
shoot_until "$E2E_TMP/shot.ppm" 320 60 1280 960 "$E2E_TMP/item1.ppm"

# Unmapped and mapped again, the window's content is gone until the game
# sends it all again.
xdotool windowunmap --sync "$WID"
xdotool windowmap --sync "$WID"
xdotool windowfocus --sync "$WID"
shoot_until "$E2E_TMP/shot.ppm" 320 60 1280 960 "$E2E_TMP/item1.ppm"
e2e_press Up
shoot_until "$E2E_TMP/shot.ppm" 320 60 1280 960 "$E2E_TMP/item0.ppm"

# "Exit".
for _ in 1 2 3; do e2e_press Down; done
e2e_press Return
e2e_wait_exit 5
[ "$GAME_STATUS" = 0 ] || e2e_fail "exit status $GAME_STATUS"

# Full screen, filling it: 1440 x 1080 from (240, 0); the cursor moved down
# and back.
rm "$GAME_DIR/Configuration_data/screen"
printf 'f' >"$GAME_DIR/Configuration_data/scale"
e2e_start_game
e2e_find_window
shoot_until "$E2E_TMP/shot.ppm" 240 0 1440 1080 "$E2E_TMP/item0.ppm"
e2e_press Down
shoot_until "$E2E_TMP/shot.ppm" 240 0 1440 1080 "$E2E_TMP/item1.ppm"
e2e_press Up
shoot_until "$E2E_TMP/shot.ppm" 240 0 1440 1080 "$E2E_TMP/item0.ppm"
kill -TERM "$GAME_PID"
e2e_wait_exit 5
echo "present: ok"
