#!/bin/bash
# A player's own set-up, in a real window under a window manager (openbox):
#   - keys chosen with the launcher's --keys (w, s, a, d, space, backspace)
#     drive challenge level 1 to a win, and its clear is saved; the arrows,
#     Enter and Esc still work beside them;
#   - F11 and Alt+Enter switch the window to full screen and back while the
#     title waits, the cursor stays where it was and the game goes on, Enter
#     with Alt confirms nothing, and no settings file changes; a game started
#     full screen switches to a window of 640 x 480 and back;
#   - the window carries the icon at 16, 32, 48, 64, 128 and 256 px, and its
#     class is "tamafuri", as is that of the solver's watch window: both
#     belong to the game's desktop entry.
#
#   access.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"

e2e_need openbox xprop xwininfo
LAUNCHER="$BUILD_DIR/run/bin/tamafuri"
SOLVER="$BUILD_DIR/tamafuri-solve"
[ -x "$LAUNCHER" ] || e2e_fail "no launcher at $LAUNCHER"
[ -x "$SOLVER" ] || e2e_fail "no tamafuri-solve in $BUILD_DIR"

e2e_start_xvfb
openbox --sm-disable >"$E2E_TMP/openbox.log" 2>&1 &
WM_PID=$!
trap 'kill "$WM_PID" 2>/dev/null; wait "$WM_PID" 2>/dev/null; e2e_cleanup' EXIT
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || e2e_fail "openbox did not start"

e2e_prepare_folder 1 3   # windowed, settling without pauses

# The level-1 token as the game writes it, read from the game's source.
python3 - "$SRC_DIR/save/save_data.cpp" >"$E2E_TMP/token1" <<'EOF' || e2e_fail "cannot read the level-1 token"
import codecs, re, sys
src = open(sys.argv[1], encoding="utf-8").read()
table = src[src.index("clear_tokens[level_count] = {"):]
line = next(l for l in table.splitlines()[1:] if l.strip().startswith('"'))
parts = re.findall(r'"((?:[^"\\]|\\.)*)"', line)
sys.stdout.buffer.write(b"".join(codecs.escape_decode(p)[0] for p in parts))
EOF

# The title's menu item i (0 to 3) in red: the item under the cursor.
item_selected() {
    [ "$(e2e_count "$E2E_SNAP" 200 $((320 + 32 * $1)) 460 $((352 + 32 * $1)) 255 0 0)" -gt 100 ]
}
title_with_item() { e2e_title_shown && item_selected "$1"; }
geometry() { xwininfo -id "$WID" | sed -n 's/^ *Width: \([0-9]*\)$/\1/p; s/^ *Height: \([0-9]*\)$/\1/p' | paste -sd x; }
screen_size() { xdpyinfo | sed -n 's/^ *dimensions: *\([0-9]*x[0-9]*\) pixels.*/\1/p'; }
full_screen() { [ "$(geometry)" = "$(screen_size)" ] && xprop -id "$WID" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN; }
windowed() { [ "$(geometry)" = 640x480 ] && ! xprop -id "$WID" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN; }
wait_until() {
    local what=$1 i
    shift
    for ((i = 0; i < 50; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    e2e_fail "$what"
}
settings_sums() { (cd "$GAME_DIR/Configuration_data" && sha256sum -- * | LC_ALL=C sort); }

# ---- Chosen keys, through the launcher ----------------------------------------------
(exec env SDL_AUDIODRIVER=dummy "$LAUNCHER" --folder="$GAME_DIR" --keys=w,s,a,d,space,backspace \
    >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err") &
GAME_PID=$!
e2e_find_window
e2e_wait_for 50 "no title screen" title_with_item 0
[ "$(wc -c <"$GAME_DIR/Configuration_data/key_confirm")" = 57 ] || e2e_fail "--keys did not write key_confirm"

e2e_press s          # "Challenge Series"
e2e_wait_for 20 "s did not move the cursor down" title_with_item 1
e2e_press space
e2e_wait_for 30 "space did not confirm \"Challenge Series\"" e2e_level_menu_shown
e2e_press space      # "Level1"
e2e_wait_for 50 "no puzzle screen after the pause" e2e_puzzle_shown
e2e_press space      # take the piece
for _ in 1 2 3 4; do e2e_press d; done
e2e_press space      # drop it over columns 4 and 5
e2e_wait_for 30 "no \"Mission is complete.\" with the chosen keys" e2e_complete_shown
e2e_press space
e2e_wait_for 50 "no title screen after the game" title_with_item 1
cmp -s "$GAME_DIR/Save_data/Level1_Save" "$E2E_TMP/token1" || e2e_fail "the win with the chosen keys was not saved"

# Backspace cancels: the level menu, then back to the title.
e2e_press space
e2e_wait_for 30 "no level menu" e2e_level_menu_shown
e2e_press BackSpace
e2e_wait_for 30 "backspace did not leave the level menu" title_with_item 1
# w moves up; the arrows, Enter and Esc still work.
e2e_press w
e2e_wait_for 20 "w did not move the cursor up" title_with_item 0
e2e_press Down
e2e_wait_for 20 "Down no longer moves the cursor" title_with_item 1
e2e_press Return
e2e_wait_for 30 "Enter no longer confirms" e2e_level_menu_shown
e2e_press Escape
e2e_wait_for 30 "Esc no longer cancels" title_with_item 1

# ---- The window: icons and class ----------------------------------------------------
xprop -id "$WID" WM_CLASS | grep -qx 'WM_CLASS(STRING) = "tamafuri", "tamafuri"' ||
    e2e_fail "the window's class: $(xprop -id "$WID" WM_CLASS)"
icon_sizes() {
    xprop -len 4000000 -id "$1" -notype 32c _NET_WM_ICON | "$PYTHON" -c '
import sys
text = sys.stdin.read()
if "=" not in text:
    sys.exit("no _NET_WM_ICON")
v = [int(x) for x in text.split("=", 1)[1].replace(",", " ").split()]
i, sizes = 0, []
while i + 2 <= len(v):
    w, h = v[i], v[i + 1]
    pixels = v[i + 2:i + 2 + w * h]
    if len(pixels) != w * h or not any(p >> 24 for p in pixels):
        sys.exit("a broken or empty picture")
    sizes.append("%dx%d" % (w, h))
    i += 2 + w * h
print(" ".join(sizes))'
}
[ "$(icon_sizes "$WID")" = "16x16 32x32 48x48 64x64 128x128 256x256" ] ||
    e2e_fail "the window's icons: $(icon_sizes "$WID")"

# ---- Full screen at a key -----------------------------------------------------------
settings_sums >"$E2E_TMP/settings.before"
windowed || e2e_fail "the window is not 640 x 480 before F11: $(geometry)"
for keys in F11 alt+Return; do
    e2e_press "$keys"
    wait_until "$keys did not switch to full screen: $(geometry)" full_screen
    e2e_wait_for 30 "$keys: the title with the cursor on its item is not shown full screen" title_with_item 1
    e2e_press "$keys"
    wait_until "$keys did not switch back to the window: $(geometry)" windowed
    e2e_wait_for 30 "$keys: the title with the cursor on its item is not shown in the window" title_with_item 1
done
# Full screen, the game goes on: down to "Record", in and out, and back.
e2e_press F11
wait_until "F11 did not switch to full screen again" full_screen
e2e_press Down
e2e_wait_for 20 "the game did not go on in full screen" title_with_item 2
e2e_press F11
wait_until "F11 did not switch back again" windowed
e2e_wait_for 20 "the cursor moved in full screen is not in the window" title_with_item 2
settings_sums | cmp -s - "$E2E_TMP/settings.before" || e2e_fail "switching full screen changed a settings file"

e2e_press Down       # "Exit"
e2e_press Return
e2e_wait_exit 5
[ "$GAME_STATUS" = 0 ] || e2e_fail "the game ended with $GAME_STATUS"

# ---- Started full screen, F11 gives a window of its own size -------------------------
rm "$GAME_DIR/Configuration_data/screen"
e2e_start_game
e2e_find_window
e2e_wait_for 50 "no title screen full screen" e2e_title_shown
wait_until "the game did not start full screen: $(geometry)" full_screen
e2e_press F11
wait_until "F11 did not give a 640 x 480 window after a full-screen start: $(geometry)" windowed
e2e_wait_for 30 "no title screen in the window" title_with_item 0
e2e_press F11
wait_until "F11 did not go back to full screen" full_screen
for _ in 1 2 3; do e2e_press Down; done
e2e_press Return
e2e_wait_exit 5
[ "$GAME_STATUS" = 0 ] || e2e_fail "the game started full screen ended with $GAME_STATUS"
[ ! -e "$GAME_DIR/Configuration_data/screen" ] || e2e_fail "switching full screen wrote the screen setting"
printf x >"$GAME_DIR/Configuration_data/screen"

# ---- The solver's watch window belongs to the game too ------------------------------
(cd "$GAME_DIR" && exec env SDL_AUDIODRIVER=dummy "$SOLVER" --watch 1 --pace=2000 \
    >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err") &
GAME_PID=$!
e2e_find_window
xprop -id "$WID" WM_CLASS | grep -qx 'WM_CLASS(STRING) = "tamafuri", "tamafuri"' ||
    e2e_fail "the watch window's class: $(xprop -id "$WID" WM_CLASS)"
[ "$(icon_sizes "$WID")" = "16x16 32x32 48x48 64x64 128x128 256x256" ] ||
    e2e_fail "the watch window's icons: $(icon_sizes "$WID")"
e2e_close_window "$WID"
e2e_wait_exit 5
[ "$GAME_STATUS" = 0 ] || e2e_fail "the watch ended with $GAME_STATUS"
echo "access: ok"
