#!/bin/bash
# A level pack in the real window, through the launcher: tamafuri --pack=FILE
# shows the pack's name as the level menu's title and its two levels, each
# with its mark; level 1 of the pack is won, its marker lands in the pack's
# own folder beside the pack, and the record screen shows the pack's progress
# under its name, and the series' marks below; the series' saves stay byte
# for byte as they were, and the next plain start plays the series again. A malformed
# pack ends with status 2 and its line, and opens no window; so does one put
# into Configuration_data/pack by hand, which is then gone. --watch plays a
# level of the pack and saves nothing. The daily pack of a given day opens
# the window with its name; once played, --daily-list lists it with its
# progress, and --daily=1 plays it again with its marks.
#
#   pack.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"

LAUNCHER="$BUILD_DIR/run/bin/tamafuri"
[ -x "$LAUNCHER" ] || e2e_fail "no launcher at $LAUNCHER"
[ -x "$BUILD_DIR/tamafuri-solve" ] || e2e_fail "no tamafuri-solve in $BUILD_DIR"

e2e_start_xvfb
e2e_prepare_folder 1 3   # windowed, settling without pauses
snap="$E2E_SNAP"

red_in() { e2e_count "$snap" "$1" "$2" "$3" "$4" 255 0 0; }
white_in() { e2e_count "$snap" "$1" "$2" "$3" "$4" 255 255 255; }
cyan_in() { e2e_count "$snap" "$1" "$2" "$3" "$4" 0 255 255; }
blue_in() { e2e_count "$snap" "$1" "$2" "$3" "$4" 100 100 255; }

# Saves of a player who has played the series before.
printf 'cleared\001\377' >"$GAME_DIR/Save_data/Level1_Save"
: >"$GAME_DIR/Save_data/Level3_Save"
printf '\020\040\060' >"$GAME_DIR/Save_data/log_easy_hands"
series_saves() {
    (cd "$GAME_DIR" && find Save_data -path Save_data/packs -prune -o -print0 | sort -z | xargs -0 sha256sum 2>&1)
}
series_saves >"$E2E_TMP/saves.before"

# Levels 1 and 2 of the series as a pack of two.
empty_rows() { for _ in $(seq "$1"); do echo ..........; done; }
{
    echo "tamafuri-pack 1"
    echo "# two levels for the end-to-end test"
    echo "name: A pack of two levels"
    echo
    echo "level 1"
    empty_rows 11
    echo "....RG...."
    echo "....RG...."
    echo "piece RR/GG 1"
    echo
    echo "level 2"
    empty_rows 12
    echo "....R....."
    echo "piece RG/GG 3"
} >"$E2E_TMP/two.pack"

# The level-1 token as the game writes it, read from the game's source.
python3 - "$SRC_DIR/save/save_data.cpp" >"$E2E_TMP/token1" <<'EOF' || e2e_fail "cannot read the level-1 token"
import codecs, re, sys
src = open(sys.argv[1], encoding="utf-8").read()
table = src[src.index("clear_tokens[level_count] = {"):]
line = next(l for l in table.splitlines()[1:] if l.strip().startswith('"'))
parts = re.findall(r'"((?:[^"\\]|\\.)*)"', line)
sys.stdout.buffer.write(b"".join(codecs.escape_decode(p)[0] for p in parts))
EOF

# Starts the launcher on the game folder with the options given.
start_launcher() {
    rm -f "$E2E_TMP/game.err"
    (cd "$E2E_TMP" && exec env SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" TAMAFURI_REPORT_FIRST_FRAME=1 \
        TMPDIR="$E2E_TMP" "$LAUNCHER" "--folder=$GAME_DIR" "$@" >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err") &
    GAME_PID=$!
}

# A mark in white beside "Level1" at (183, 182): a pack's menu. Its name of
# 20 characters in red at 32 pixels from y = 66 where "Challenge Series"
# stands at 64 from y = 50, nothing red above or below it.
pack_menu_shown() { e2e_level_menu_shown && [ "$(white_in 183 182 215 214)" -gt 10 ]; }
pack_name_shown() {
    [ "$(red_in 50 66 370 98)" -gt 100 ] && [ "$(red_in 50 40 640 64)" -eq 0 ] && [ "$(red_in 50 100 640 120)" -eq 0 ]
}
# "×" beside Level1: ink at its top, where "―" has none.
level1_played_on_menu() { [ "$(white_in 183 184 215 192)" -gt 0 ]; }
only_two_items() { [ "$(blue_in 55 246 200 406)" -eq 0 ] && [ "$(red_in 55 246 200 406)" -eq 0 ]; }
# "Record" in red, the pack's name in cyan where "Challenge Series" stands
# (20 characters: past the 16 of "Challenge Series"), and "Challenge Series"
# small in cyan at (50, 354) with the series' marks beside it.
record_shown() {
    ! e2e_title_shown && [ "$(red_in 50 50 250 114)" -gt 100 ] && [ "$(cyan_in 310 282 370 314)" -gt 20 ] &&
        [ "$(cyan_in 50 354 178 370)" -gt 20 ] && [ "$(white_in 378 354 506 370)" -gt 20 ]
}
# Level 1's mark " ○" at x = 50 (the circle from x = 58): white in its top and
# bottom rows, none in its centre; level 2's "―" at x = 129: a stroke across
# the middle only; nothing right of "Lv.2" on the labels' row.
level1_cleared() {
    [ "$(white_in 58 330 74 335)" -gt 0 ] && [ "$(white_in 58 341 74 346)" -gt 0 ] &&
        [ "$(white_in 63 335 69 341)" -eq 0 ]
}
level2_never_played() {
    [ "$(white_in 129 330 145 335)" -eq 0 ] && [ "$(white_in 129 335 145 341)" -gt 0 ] &&
        [ "$(white_in 129 341 145 346)" -eq 0 ]
}
two_labels_only() { [ "$(white_in 50 314 150 330)" -gt 50 ] && [ "$(white_in 180 314 640 346)" -eq 0 ]; }

# ---- The pack played and won ------------------------------------------------------
start_launcher --pack=two.pack   # named from the folder the launcher runs in
e2e_find_window
e2e_wait_for 50 "no title screen" e2e_title_shown
[ -e "$GAME_DIR/Configuration_data/pack" ] && e2e_fail "the chosen pack is still there after the start"

e2e_press Down      # "Challenge Series"
e2e_press Return
e2e_wait_for 30 "no level menu with the pack's name" pack_menu_shown
pack_name_shown || e2e_fail "the pack's name is not the menu's title"
only_two_items || e2e_fail "the menu shows more than the pack's two levels"
level1_played_on_menu && e2e_fail "level 1 of the pack is marked played before any game"
e2e_press Return    # "Level1"
e2e_wait_for 50 "no puzzle screen after the pause" e2e_puzzle_shown
e2e_press Return    # take the piece
for _ in 1 2 3 4; do e2e_press Right; done
e2e_press Return    # drop it over columns 4 and 5
e2e_wait_for 30 "no \"Mission is complete.\"" e2e_complete_shown
e2e_press Return
e2e_wait_for 50 "no title screen after the game" e2e_title_shown

folders=$(ls "$GAME_DIR/Save_data/packs")
[[ "$folders" =~ ^[0-9a-f]{16}$ ]] || e2e_fail "Save_data/packs holds '$folders', not one folder named by the pack"
cmp -s "$GAME_DIR/Save_data/packs/$folders/Level1_Save" "$E2E_TMP/token1" ||
    e2e_fail "the pack's Level1_Save does not hold the level-1 token"
[ "$(ls "$GAME_DIR/Save_data/packs/$folders" | tr '\n' ' ')" = "Level1_Save pack " ] ||
    e2e_fail "other files than Level1_Save and the pack in the pack's folder"
grep -qx 'name: A pack of two levels' "$GAME_DIR/Save_data/packs/$folders/pack" || e2e_fail "the pack is not kept beside its markers"
series_saves | cmp -s - "$E2E_TMP/saves.before" || e2e_fail "the series' saves changed: $(series_saves)"

e2e_press Down      # "Record"
e2e_press Return
e2e_wait_for 30 "no record screen with the pack's name" record_shown
level1_cleared || e2e_fail "the pack's level 1 is not shown cleared"
level2_never_played || e2e_fail "the pack's level 2 is not shown never played"
two_labels_only || e2e_fail "the record screen shows more than the pack's two levels"
e2e_press Escape
e2e_wait_for 30 "no title screen after the record screen" e2e_title_shown
e2e_press Down      # "Exit"
e2e_press Return
e2e_wait_exit 5
[ "$GAME_STATUS" -eq 0 ] || e2e_fail "exit status $GAME_STATUS"
series_saves | cmp -s - "$E2E_TMP/saves.before" || e2e_fail "the series' saves changed"
echo "pack level 1 won; its marker in Save_data/packs/$folders; the record screen shows the pack"

# ---- Watching a level of the pack: the solver plays it, nothing is saved -----------------
start_launcher --watch=2 --pace=20 --pack=two.pack
e2e_find_window
e2e_wait_for 100 "the pack's level 2 was not watched to \"Mission is complete.\"" e2e_complete_shown
e2e_press Return
e2e_wait_exit 5
[ "$GAME_STATUS" -eq 0 ] || e2e_fail "watching: exit status $GAME_STATUS"
[ -e "$GAME_DIR/Configuration_data/pack" ] && e2e_fail "watching handed the pack to the game"
[ "$(ls "$GAME_DIR/Save_data/packs/$folders" | tr '\n' ' ')" = "Level1_Save pack " ] || e2e_fail "watching marked a level"
series_saves | cmp -s - "$E2E_TMP/saves.before" || e2e_fail "watching changed the series' saves"

# ---- The next plain start plays the series ---------------------------------------------
start_launcher
e2e_find_window
e2e_wait_for 50 "no title screen on the plain start" e2e_title_shown
e2e_press Down
e2e_press Return
e2e_wait_for 30 "no level menu" e2e_level_menu_shown
[ "$(white_in 150 182 640 438)" -eq 0 ] || e2e_fail "marks beside the levels on the plain start"
[ "$(blue_in 55 406 200 438)" -gt 20 ] || e2e_fail "no Level8 on the plain start"
e2e_close_window "$WID"
e2e_wait_exit 5
[ "$GAME_STATUS" -eq 0 ] || e2e_fail "exit status $GAME_STATUS after closing the window"
series_saves | cmp -s - "$E2E_TMP/saves.before" || e2e_fail "the series' saves changed"

# ---- Malformed packs: status 2, the line, no window ------------------------------------------
sed 's/^....RG....$/....RQ..../' "$E2E_TMP/two.pack" >"$E2E_TMP/bad.pack"
start_launcher --pack=bad.pack
e2e_wait_exit 10
[ "$GAME_STATUS" -eq 2 ] || e2e_fail "a malformed pack: exit status $GAME_STATUS"
grep -q "^bad.pack:17: level 1: unknown letter 'Q' in field row 11" "$E2E_TMP/game.err" ||
    e2e_fail "no line and message: $(cat "$E2E_TMP/game.err")"
grep -q 'first frame' "$E2E_TMP/game.err" && e2e_fail "a malformed pack opened a window"
[ -e "$GAME_DIR/Configuration_data/pack" ] && e2e_fail "a malformed pack was handed to the game"

cp "$E2E_TMP/bad.pack" "$GAME_DIR/Configuration_data/pack"
e2e_start_game TAMAFURI_REPORT_FIRST_FRAME=1
e2e_wait_exit 10
[ "$GAME_STATUS" -eq 2 ] || e2e_fail "a malformed Configuration_data/pack: exit status $GAME_STATUS"
grep -q "Configuration_data/pack:17: level 1: unknown letter 'Q' in field row 11" "$E2E_TMP/game.err" ||
    e2e_fail "no line and message from the game: $(cat "$E2E_TMP/game.err")"
grep -q 'first frame' "$E2E_TMP/game.err" && e2e_fail "the game opened a window for a malformed pack"
[ -e "$GAME_DIR/Configuration_data/pack" ] && e2e_fail "the malformed pack is still chosen"
series_saves | cmp -s - "$E2E_TMP/saves.before" || e2e_fail "the series' saves changed"

# ---- The daily pack of a day, played, listed and played again --------------------------------
"$LAUNCHER" "--folder=$GAME_DIR" --daily-list >"$E2E_TMP/list" || e2e_fail "--daily-list: status $?"
grep -q '^No daily pack played yet' "$E2E_TMP/list" || e2e_fail "--daily-list before any: $(cat "$E2E_TMP/list")"
start_launcher --daily=2026-12-24
e2e_find_window
e2e_wait_for 50 "no title screen with the daily pack" e2e_title_shown
e2e_press Down
e2e_press Return
e2e_wait_for 30 "no level menu with the daily pack's name" pack_menu_shown
[ "$(blue_in 55 406 200 438)" -gt 20 ] || e2e_fail "the daily pack has no eighth level"
# "Daily 2026-12-24" at 64 pixels: 16 characters, as wide as "Challenge Series".
[ "$(red_in 50 50 562 114)" -gt 100 ] || e2e_fail "no daily pack's name as the title"
e2e_press Return    # level 1, left at once
e2e_wait_for 50 "no puzzle screen in the daily pack" e2e_puzzle_shown
e2e_press Escape
e2e_wait_for 50 "no title screen after leaving the daily pack's level" e2e_title_shown
e2e_close_window "$WID"
e2e_wait_exit 5
[ "$GAME_STATUS" -eq 0 ] || e2e_fail "exit status $GAME_STATUS with the daily pack"
ls -a "$GAME_DIR/Configuration_data" | grep -q "^\.pack" && e2e_fail "a part of the daily pack was left"
series_saves | cmp -s - "$E2E_TMP/saves.before" || e2e_fail "the series' saves changed"

"$LAUNCHER" "--folder=$GAME_DIR" --daily-list >"$E2E_TMP/list" || e2e_fail "--daily-list: status $?"
grep -qx '   1  2026-12-24  p-------  0 of 8 cleared, 1 played' "$E2E_TMP/list" ||
    e2e_fail "--daily-list does not list the daily pack played: $(cat "$E2E_TMP/list")"
[ "$(grep -c '^ *[0-9]' "$E2E_TMP/list")" -eq 1 ] || e2e_fail "--daily-list lists more than the daily pack: $(cat "$E2E_TMP/list")"
"$LAUNCHER" "--folder=$GAME_DIR" --daily=2 >/dev/null 2>"$E2E_TMP/err"
[ $? -eq 2 ] && grep -q "no daily pack number 2" "$E2E_TMP/err" || e2e_fail "--daily=2 of a list of one: $(cat "$E2E_TMP/err")"
start_launcher --daily=1
e2e_find_window
e2e_wait_for 50 "no title screen with the daily pack number 1" e2e_title_shown
e2e_press Down
e2e_press Return
e2e_wait_for 30 "no level menu of the daily pack number 1" pack_menu_shown
level1_played_on_menu || e2e_fail "level 1 of the daily pack is not marked played"
[ "$(red_in 50 50 562 114)" -gt 100 ] || e2e_fail "no daily pack's name as the title"
e2e_close_window "$WID"
e2e_wait_exit 5
[ "$GAME_STATUS" -eq 0 ] || e2e_fail "exit status $GAME_STATUS with the daily pack number 1"
series_saves | cmp -s - "$E2E_TMP/saves.before" || e2e_fail "the series' saves changed"

echo "PASS: a pack won in the window with its name and marks and its progress apart, the series untouched, malformed packs refused without a window, the daily pack shown, listed and played again"
