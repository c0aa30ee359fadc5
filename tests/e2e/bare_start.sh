#!/bin/bash
# A bare start: no sound device at all, no joypad, no Configuration_data and
# no Save_data. The game opens (full screen, the default), shows the title,
# moves its cursor, ends through "Exit" with status 0, and creates nothing.
#
#   bare_start.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"

e2e_start_xvfb
e2e_prepare_folder 1
rm -rf "$GAME_DIR/Configuration_data" "$GAME_DIR/Save_data"
before=$(cd "$GAME_DIR" && find . | sort)

SDL_AUDIODRIVER=no-such-driver e2e_start_game
e2e_find_window
sleep 0.3
e2e_snapshot "$E2E_TMP/title.ppm"
# The red dango's centre and the selected first item in red.

read -r r g b <<<"$(e2e_pixels "$E2E_TMP/title.ppm" 94 94)"
[ "$r $g $b" = "255 0 0" ] || e2e_fail "no title on screen (dango pixel $r $g $b)"
[ "$(e2e_count "$E2E_TMP/title.ppm" 200 320 420 352 255 0 0)" -gt 50 ] || e2e_fail "\"Practice Mode\" is not red"

e2e_press Down
e2e_snapshot "$E2E_TMP/down.ppm"
[ "$(e2e_count "$E2E_TMP/down.ppm" 200 352 460 384 255 0 0)" -gt 50 ] ||
    e2e_fail "the cursor did not move without sound"
e2e_press Down
e2e_press Down
e2e_press Return
e2e_wait_exit 5
[ "$GAME_STATUS" = 0 ] || e2e_fail "exit status $GAME_STATUS"
after=$(cd "$GAME_DIR" && find . | sort)
[ "$before" = "$after" ] || e2e_fail "the game created files: $(diff <(echo "$before") <(echo "$after"))"
[ -s "$E2E_TMP/game.err" ] && e2e_fail "the game wrote to standard error: $(head -n 3 "$E2E_TMP/game.err")"

# With SDL left to find a sound device itself (there is none on a machine
# without a sound card), the game stays quiet on standard error too.
(cd "$GAME_DIR" && exec env -u SDL_AUDIODRIVER ./tamafuri >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err") &
GAME_PID=$!
e2e_find_window
e2e_close_window "$WID"
e2e_wait_exit 5
[ "$GAME_STATUS" = 0 ] || e2e_fail "exit status $GAME_STATUS after the close request"
grep -q "ALSA lib" "$E2E_TMP/game.err" && e2e_fail "ALSA's errors reached standard error"
echo "bare start: ok"
