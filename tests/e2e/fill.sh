#!/bin/bash
# Filling the screen: on a 1366 x 768 display, full screen with one character
# in Configuration_data/scale shows the picture 768 pixels tall and 1024 wide
# from x = 171, every pixel the nearest one of the 640 x 480 frame (the same
# title screen taken in a 640 x 480 window), black bars beside it. Without
# the file the picture stays at 1x in the middle, as before.
#
#   fill.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"

e2e_start_xvfb 1366x768x24
e2e_prepare_folder 1

# Waits for the title screen in a screenshot of the whole window that shows
# the picture in (X, Y, W, H), and ends the game through "Exit".
shoot_title() {
    local out=$1 x=$2 y=$3 w=$4 h=$5 i
    e2e_start_game
    e2e_find_window
    for ((i = 0; i < 50; i++)); do
        e2e_snapshot "$out"
        # The title's bar at (25, 25) of the picture.
        [ "$(head -c 2 "$out")" = P6 ] &&
            "$PYTHON" - "$out" $((x + 25 * w / 640)) $((y + 25 * h / 480)) <<'EOF' && break
import sys
d = open(sys.argv[1], "rb").read().split(maxsplit=4)
w, h, m, body = int(d[1]), int(d[2]), int(d[3]), d[4]
s = 2 if m > 255 else 1
at = (int(sys.argv[3]) * w + int(sys.argv[2])) * 3 * s
sys.exit(tuple(body[at + c * s] for c in range(3)) != (100, 100, 50))
EOF
        sleep 0.1
    done
    ((i < 50)) || e2e_fail "no title screen in the picture at ($x, $y, $w, $h)"
    sleep 0.3
    e2e_snapshot "$out"
    for _ in 1 2 3; do e2e_press Down; done
    e2e_press Return
    e2e_wait_exit 5
    [ "$GAME_STATUS" = 0 ] || e2e_fail "exit status $GAME_STATUS"
}

# The 1x frame: a 640 x 480 window, no scale file.
shoot_title "$E2E_TMP/window.ppm" 0 0 640 480
e2e_compare_picture "$E2E_TMP/window.ppm" "$E2E_TMP/window.ppm" 0 0 640 480 ||
    e2e_fail "the window is not 640 x 480"

# Full screen, fill: 1024 x 768 from (171, 0).
rm "$GAME_DIR/Configuration_data/screen"
printf 'f' >"$GAME_DIR/Configuration_data/scale"
shoot_title "$E2E_TMP/fill.ppm" 171 0 1024 768
e2e_compare_picture "$E2E_TMP/window.ppm" "$E2E_TMP/fill.ppm" 171 0 1024 768 ||
    e2e_fail "full screen with fill does not show the frame 768 pixels tall from x = 171"

# Full screen, whole numbers (the default, and an empty scale file): 1x in
# the middle of 1366 x 768.
for scale in missing empty; do
    if [ $scale = missing ]; then
        rm "$GAME_DIR/Configuration_data/scale"
    else
        : >"$GAME_DIR/Configuration_data/scale"
    fi
    shoot_title "$E2E_TMP/crisp.ppm" 363 144 640 480
    e2e_compare_picture "$E2E_TMP/window.ppm" "$E2E_TMP/crisp.ppm" 363 144 640 480 ||
        e2e_fail "full screen with the scale file $scale is not the 1x frame in the middle"
done
echo "fill: ok"
