#!/bin/bash
# A window on a large screen opens at the largest whole multiple of 640 x 480
# that takes at most three quarters of the screen's height: 1920 x 1440 on
# 3840 x 2160, 1280 x 960 on 2560 x 1440, and 640 x 480 as before on
# 1920 x 1080. The picture fills it, each of its pixels a square of k x k.
#
#   big_screen.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"

e2e_need xwininfo
e2e_prepare_folder 1 3   # windowed

# screen | window
while read -r screen window; do
    e2e_start_xvfb "${screen}x24"
    e2e_start_game
    e2e_find_window
    e2e_wait_for 50 "$screen: no title screen" e2e_title_shown
    size=$(xwininfo -id "$WID" | sed -n 's/^ *Width: \([0-9]*\)$/\1/p; s/^ *Height: \([0-9]*\)$/\1/p' | paste -sd x)
    [ "$size" = "$window" ] || e2e_fail "on $screen the window is $size, not $window"
    # The title's bar runs from (25, 25): at k x k its first pixel fills
    # the square from (25k, 25k), and the picture ends at the window's edge.
    k=$((${window%x*} / 640))
    "$PYTHON" - "$E2E_SNAP" "$k" <<'EOF' || e2e_fail "$screen: the picture is not the title at ${k}x"
import sys
data = open(sys.argv[1], "rb").read().split(maxsplit=4)
w, h, m, body = int(data[1]), int(data[2]), int(data[3]), data[4]
s = 2 if m > 255 else 1
k = int(sys.argv[2])
def px(x, y):
    at = (y * w + x) * 3 * s
    return tuple(body[at + c * s] for c in range(3))
assert (w, h) == (640 * k, 480 * k), (w, h)
for dy in range(k):
    for dx in range(k):
        assert px(25 * k + dx, 25 * k + dy) == (100, 100, 50), (dx, dy)
# The "Exit" item in (100, 100, 255) at (200, 416), size 32: its ink at k x k.
blue = sum(px(x, y) == (100, 100, 255) for y in range(416 * k, 448 * k) for x in range(200 * k, 264 * k))
assert blue % (k * k) == 0 and blue > 0, blue
EOF
    for _ in 1 2 3; do e2e_press Down; done
    e2e_press Return
    e2e_wait_exit 5
    [ "$GAME_STATUS" = 0 ] || e2e_fail "$screen: exit status $GAME_STATUS"
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
done <<'EOF'
3840x2160 1920x1440
2560x1440 1280x960
1920x1080 640x480
EOF
echo "big_screen: ok"
