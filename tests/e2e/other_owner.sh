#!/bin/bash
# The real game run by an ordinary player in a folder where an earlier start
# as root left its save files: the player wins challenge level 1, and the
# clear lands in a marker of the player's own in place of root's, which the
# player may not write. Standard error says what happened. The logs, which
# this game does not touch, stay root's and as they were. (Needs root, to
# make the files of two users.)
#
#   other_owner.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"

if [ "$(id -u)" != 0 ]; then
    echo "other owner: skipped (needs root to make files of two users)"
    exit 0
fi
e2e_need setpriv

e2e_start_xvfb
e2e_prepare_folder 1 3   # windowed, settling without pauses
player=65534
: >"$GAME_DIR/Save_data/Level1_Save"   # root's "played" marker
printf '\x87\x84\xbc' >"$GAME_DIR/Save_data/log_easy_hands"
printf '\x85\xbc' >"$GAME_DIR/Save_data/log_easy_chain"
chmod 0644 "$GAME_DIR/Save_data/"*
chown -R "$player:$player" "$GAME_DIR/Save_data/."
chown 0:0 "$GAME_DIR/Save_data/"*
chmod 0755 "$E2E_TMP" "$GAME_DIR"
logs_before=$(cd "$GAME_DIR/Save_data" && ls -ln --time-style=+ log_* && md5sum log_*)

(cd "$GAME_DIR" && exec setpriv --reuid="$player" --regid="$player" --clear-groups \
    env SDL_AUDIODRIVER=dummy ./tamafuri >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err") &
GAME_PID=$!
e2e_find_window
e2e_wait_for 50 "no title screen" e2e_title_shown

e2e_open_level1
e2e_press Return    # take the piece
for _ in 1 2 3 4; do e2e_press Right; done
e2e_press Return    # drop it: the level is won
e2e_wait_for 30 "no \"Mission is complete.\"" e2e_complete_shown
e2e_press Return    # the save happens here
e2e_wait_for 50 "no title screen after the won game" e2e_title_shown
e2e_press Down      # "Record"
e2e_press Down      # "Exit"
e2e_press Return
e2e_wait_exit 5
[ "$GAME_STATUS" = 0 ] || e2e_fail "exit status $GAME_STATUS"

marker="$GAME_DIR/Save_data/Level1_Save"
[ "$(stat -c %u "$marker")" = "$player" ] || e2e_fail "the marker is not the player's: $(ls -ln "$marker")"
[ "$(stat -c %s "$marker")" = 88 ] || e2e_fail "the marker does not hold level 1's token ($(stat -c %s "$marker") bytes)"
head -c 12 "$marker" | grep -q '^TMFR/CS-Lv1:$' || e2e_fail "the marker does not start with level 1's token"
grep -q 'Save_data/Level1_Save belonged to another user' "$E2E_TMP/game.err" ||
    e2e_fail "standard error does not say what happened: $(cat "$E2E_TMP/game.err")"
logs_after=$(cd "$GAME_DIR/Save_data" && ls -ln --time-style=+ log_* && md5sum log_*)
[ "$logs_before" = "$logs_after" ] || e2e_fail "the logs changed: $(diff <(echo "$logs_before") <(echo "$logs_after"))"
[ "$(ls "$GAME_DIR/Save_data" | wc -l)" = 3 ] || e2e_fail "files left behind: $(ls "$GAME_DIR/Save_data")"
echo "other owner: ok"
