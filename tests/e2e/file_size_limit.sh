#!/bin/bash
# The real game under `ulimit -f 0`: winning challenge level 1 tries to save
# the clear, which the limit forbids. The write fails as on a full disk (the
# signal the limit raises does not end the game): the game goes back to the
# title, ends through "Exit" with status 0, and the save files are as they
# were, with no temporary file left; standard error names the marker.
#
#   file_size_limit.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"

e2e_start_xvfb
e2e_prepare_folder 1 3   # windowed, settling without pauses

: >"$GAME_DIR/Save_data/Level1_Save"   # played before, not cleared
printf '\x87\x84\xbc' >"$GAME_DIR/Save_data/log_easy_hands"   # one record, 12
printf '\x85\xbc' >"$GAME_DIR/Save_data/log_easy_chain"       # and its chain, 3
before=$(cd "$GAME_DIR/Save_data" && ls -l --time-style=+ . && md5sum *)

# Standard error goes through a pipe: a file of its own would be under the
# limit too.
(cd "$GAME_DIR" && ulimit -f 0 && exec env SDL_AUDIODRIVER=dummy ./tamafuri \
    >/dev/null) 2> >(cat >"$E2E_TMP/game.err") &
GAME_PID=$!
e2e_find_window
e2e_wait_for 50 "no title screen" e2e_title_shown

e2e_open_level1
e2e_press Return    # take the piece
for _ in 1 2 3 4; do e2e_press Right; done
e2e_press Return    # drop it: the level is won
e2e_wait_for 30 "no \"Mission is complete.\"" e2e_complete_shown
e2e_press Return    # the save happens here

# The title again, from a game still running (a screenshot of a window
# that has gone would wait for ever).
for ((i = 0; ; i++)); do
    kill -0 "$GAME_PID" 2>/dev/null || { wait "$GAME_PID"; e2e_fail "the game ended while saving (status $?)"; }
    timeout 5 import -window "$WID" ppm:- >"$E2E_SNAP" 2>/dev/null && e2e_title_shown && break
    ((i < 50)) || e2e_fail "no title screen after the won game"
    sleep 0.1
done

e2e_press Down      # "Record"
e2e_press Down      # "Exit"
e2e_press Return
e2e_wait_exit 5
[ "$GAME_STATUS" = 0 ] || e2e_fail "exit status $GAME_STATUS under ulimit -f 0"

after=$(cd "$GAME_DIR/Save_data" && ls -l --time-style=+ . && md5sum *)
[ "$before" = "$after" ] || e2e_fail "the save files changed: $(diff <(echo "$before") <(echo "$after"))"
grep -q '^tamafuri: Save_data/Level1_Save was not saved: File too large$' "$E2E_TMP/game.err" ||
    e2e_fail "standard error does not name the file that was not saved: $(cat "$E2E_TMP/game.err")"
echo "file size limit: ok"
