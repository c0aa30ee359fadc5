#!/bin/bash
# The generated sounds are small WAV files that never replace a player's own.
# The real game in a window: the title screen appears with its dango bar,
# the arrow keys move the cursor, and Down, Down, Down, Enter ("Exit") ends
# the program with status 0 -- while the menu music really plays. The window
# carries the 16 x 16 dango icon.
#
#   title.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"

e2e_start_xvfb
e2e_prepare_folder 1

# The sounds come from make_sounds: small 16-bit mono 22050 Hz RIFF WAVE
# files, and a file a player put there is never replaced.
mkdir -p "$E2E_TMP/own/Music"
echo "a player's own tune" >"$E2E_TMP/own/Music/MENU_MUSIC"
"$BUILD_DIR/make_sounds" "$E2E_TMP/own" || e2e_fail "make_sounds failed on a folder with a player's file"
[ "$(cat "$E2E_TMP/own/Music/MENU_MUSIC")" = "a player's own tune" ] || e2e_fail "make_sounds replaced a player's file"
"$PYTHON" - "$GAME_DIR" "$E2E_TMP/own" <<'EOF' || e2e_fail "make_sounds wrote unexpected files"
import os, sys, wave
effects = ["Sound_Effect/cursor", "Sound_Effect/delete", "Sound_Effect/cancel"]
tunes = ["Music/MENU_MUSIC", "Music/TRIAL_MUSIC", "Music/Challenge_Series_MUSIC"]
for root, names in ((sys.argv[1], effects + tunes), (sys.argv[2], effects + tunes[1:])):
    for name in names:
        path = os.path.join(root, name)
        w = wave.open(path)
        size = os.path.getsize(path)
        limit = 20000 if name in effects else 400000
        ok = (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (1, 2, 22050)
        print("%-30s %7d bytes %5.2f s" % (name, size, w.getnframes() / 22050.0))
        if not ok or size >= limit or w.getnframes() == 0:
            sys.exit(name + ": wrong format or size")
EOF
# The disk driver writes what would be heard into a file.
SDL_AUDIODRIVER=disk e2e_start_game SDL_DISKAUDIOFILE="$E2E_TMP/audio.raw" SDL_DISKAUDIODELAY=20
e2e_find_window

xprop -id "$WID" _NET_WM_ICON | head -n 1 | grep -q 'Icon (16 x 16)' ||
    e2e_fail "the window has no 16 x 16 icon"

snap="$E2E_TMP/title.ppm"
bar="100 100 50"
shown=
for _ in $(seq 50); do
    e2e_snapshot "$snap"
    if [ "$(e2e_pixels "$snap" 25 25)" = "$bar" ]; then
        shown=1
        break
    fi
    sleep 0.1
done
[ -n "$shown" ] || e2e_fail "no title screen: (25, 25) is $(e2e_pixels "$snap" 25 25)"

# The bar from (25, 25) towards (450, 450), where no dango or text covers it.
i=0
while read -r rgb; do
    [ "$rgb" = "$bar" ] || e2e_fail "bar pixel $i is $rgb, not $bar"
    i=$((i + 1))
done < <(e2e_pixels "$snap" 25 25 26 26 28 28 30 30 400 400 420 420 440 440 449 449)
[ "$(e2e_pixels "$snap" 450 450)" = "0 0 0" ] || e2e_fail "the bar runs past (449, 449)"
[ "$(e2e_pixels "$snap" 600 30)" = "0 0 0" ] || e2e_fail "the background is not black"
# The red dango drawn at (30, 30) and the green one at (105, 105), size 128.
[ "$(e2e_pixels "$snap" 80 80)" = "255 0 0" ] || e2e_fail "no red dango at (80, 80)"
[ "$(e2e_pixels "$snap" 170 185)" = "0 255 0" ] || e2e_fail "no green dango at (170, 185)"

# The selected item is red: "Practice Mode" (200, 320) first, then "Exit"
# (200, 416) after three presses of Down, two of them taps that go down and
# up at once: a press is never lost however short.
red_in() { e2e_count "$snap" 200 "$1" 330 $(($1 + 32)) 255 0 0; }
[ "$(red_in 320)" -gt 50 ] || e2e_fail "\"Practice Mode\" is not selected at the start"
[ "$(red_in 416)" -eq 0 ] || e2e_fail "\"Exit\" is red at the start"
e2e_tap Down
e2e_press Down
e2e_tap Down
e2e_snapshot "$snap"
[ "$(red_in 320)" -lt 30 ] || e2e_fail "\"Practice Mode\" still red after Down x3"
[ "$(red_in 416)" -gt 20 ] || e2e_fail "\"Exit\" not selected after Down x3"

e2e_press Return
e2e_wait_exit 3
[ "$GAME_STATUS" -eq 0 ] || e2e_fail "exit status $GAME_STATUS after \"Exit\""

# The menu music played: the output is neither missing nor silent.
"$PYTHON" - "$E2E_TMP/audio.raw" <<'EOF' || e2e_fail "the menu music was not heard"
import struct, sys
data = open(sys.argv[1], "rb").read()
n = len(data) // 2
samples = struct.unpack("<%dh" % n, data[:n * 2])
loud = sum(1 for s in samples if abs(s) > 2000)
print("audio: %d samples, %d loud" % (n, loud))
sys.exit(0 if n > 44100 and loud > 1000 else 1)
EOF
echo "PASS: title screen, cursor, Exit, music"
