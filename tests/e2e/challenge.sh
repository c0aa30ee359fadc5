#!/bin/bash
# The real game in a window: "Challenge Series", "Level1", take the piece,
# move it right four times and drop it; "Mission is complete." appears and
# Save_data/Level1_Save holds the level-1 token. The record screen shows
# level 1 cleared, and still does after a restart.
#
#   challenge.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"

e2e_start_xvfb
e2e_prepare_folder 1 3   # windowed, settling without pauses
snap="$E2E_SNAP"

red_in() { e2e_count "$snap" "$1" "$2" "$3" "$4" 255 0 0; }
white_in() { e2e_count "$snap" "$1" "$2" "$3" "$4" 255 255 255; }

# "Record" in red at (50, 50), size 64, and the "Lv.1 ..." labels in white.
record_shown() { ! e2e_title_shown && [ "$(red_in 50 50 250 114)" -gt 100 ] && [ "$(white_in 50 314 600 330)" -gt 100 ]; }

# The marks at y = 330 are 16 pixels high: " ○" for level 1 at x = 50 (the
# circle's cell from x = 58), "―" for level 2 at x = 129. A dash is a thin
# stroke across the middle; a circle has white in its top and bottom rows
# and none in its centre, where the strokes of a cross ("×") meet.
level1_cleared() {
    [ "$(white_in 58 330 74 335)" -gt 0 ] && [ "$(white_in 58 341 74 346)" -gt 0 ] &&
        [ "$(white_in 63 335 69 341)" -eq 0 ]
}
level2_never_played() {
    [ "$(white_in 129 330 145 335)" -eq 0 ] && [ "$(white_in 129 335 145 341)" -gt 0 ] &&
        [ "$(white_in 129 341 145 346)" -eq 0 ]
}

# The level-1 token as the game writes it, read from the game's source.
python3 - "$SRC_DIR/save/save_data.cpp" >"$E2E_TMP/token1" <<'EOF' || e2e_fail "cannot read the level-1 token"
import codecs, re, sys
src = open(sys.argv[1], encoding="utf-8").read()
table = src[src.index("clear_tokens[level_count] = {"):]
line = next(l for l in table.splitlines()[1:] if l.strip().startswith('"'))
parts = re.findall(r'"((?:[^"\\]|\\.)*)"', line)
sys.stdout.buffer.write(b"".join(codecs.escape_decode(p)[0] for p in parts))
EOF
[ "$(stat -c %s "$E2E_TMP/token1")" -eq 88 ] || e2e_fail "the level-1 token is not 88 bytes"

# ---- First run: clear level 1 ------------------------------------------------------
e2e_start_game
e2e_find_window
e2e_wait_for 50 "no title screen" e2e_title_shown

e2e_open_level1
[ -e "$GAME_DIR/Save_data/Level1_Save" ] && e2e_fail "a marker exists before the game ends"

e2e_press Return    # take the piece
for _ in 1 2 3 4; do e2e_press Right; done
e2e_press Return    # drop it over columns 4 and 5
e2e_wait_for 30 "no \"Mission is complete.\"" e2e_complete_shown
e2e_press Return
e2e_wait_for 50 "no title screen after the game" e2e_title_shown

cmp -s "$GAME_DIR/Save_data/Level1_Save" "$E2E_TMP/token1" ||
    e2e_fail "Level1_Save does not hold the level-1 token: $(od -c "$GAME_DIR/Save_data/Level1_Save" | head -3)"
[ -z "$(ls "$GAME_DIR/Save_data" | grep -v '^Level1_Save$')" ] || e2e_fail "other files in Save_data: $(ls "$GAME_DIR/Save_data")"

e2e_press Down      # the title cursor stayed on "Challenge Series": now "Record"
e2e_press Return
e2e_wait_for 30 "no record screen" record_shown
level1_cleared || e2e_fail "level 1 is not shown cleared"
level2_never_played || e2e_fail "level 2 is not shown never played"

e2e_press Escape
e2e_wait_for 30 "no title screen after the record screen" e2e_title_shown
e2e_press Down      # "Exit"
e2e_press Return
e2e_wait_exit 5
[ "$GAME_STATUS" -eq 0 ] || e2e_fail "exit status $GAME_STATUS"

# ---- Second run: the clear is still there --------------------------------------------
e2e_start_game
e2e_find_window
e2e_wait_for 50 "no title screen on the second run" e2e_title_shown
e2e_press Down
e2e_press Down      # "Record"
e2e_press Return
e2e_wait_for 30 "no record screen on the second run" record_shown
level1_cleared || e2e_fail "level 1 is not shown cleared after a restart"
level2_never_played || e2e_fail "level 2 is not shown never played after a restart"
e2e_press Return
e2e_wait_for 30 "no title screen" e2e_title_shown
e2e_close_window "$WID"
e2e_wait_exit 5
[ "$GAME_STATUS" -eq 0 ] || e2e_fail "exit status $GAME_STATUS after closing the window"

echo "PASS: level 1 cleared in the window, marked on disk and on the record screen across a restart"
