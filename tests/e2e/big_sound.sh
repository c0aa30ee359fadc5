#!/bin/bash
# Huge sound files do not hold up the start or fill the memory: a 2 GiB
# (sparse) WAVE as the menu music, as all three music tracks, and in place of
# all six sounds. Each time the window shows within a second of a normal
# start, and the game stays within 64 MiB of a normal start's resident memory
# (a long sound is decoded as it plays, never loaded whole).
#
#   big_sound.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"

e2e_prepare_folder 1
e2e_start_xvfb

# A WAVE header, 16-bit stereo at 44.1 kHz, announcing nearly 2 GiB of
# samples; the file is then made 2 GiB long, all of it a hole.
huge_wave() {
    "$PYTHON" - "$1" <<'PY' || e2e_fail "cannot write $1"
import struct, sys
data = (2 << 30) - 44
head = b"RIFF" + struct.pack("<I", data + 36) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 2, 44100, 44100 * 4, 4, 16)
head += b"data" + struct.pack("<I", data)
open(sys.argv[1], "wb").write(head)
PY
    truncate -s 2G "$1" || e2e_fail "cannot make $1 2 GiB long"
}

# start_and_measure NAME: starts the game, waits for its first frame and sets
# START_MS (launch to first frame) and RSS_KB (resident memory at the title);
# then ends the game.
start_and_measure() {
    local name=$1 launched shown i
    launched=$(date +%s.%N)
    e2e_start_game TAMAFURI_REPORT_FIRST_FRAME=1
    for ((i = 0; i < 300; i++)); do
        shown=$(sed -n 's/^tamafuri: first frame at \([0-9.]*\) s.*/\1/p' "$E2E_TMP/game.err")
        [ -n "$shown" ] && break
        kill -0 "$GAME_PID" 2>/dev/null || e2e_fail "$name: the game ended before its first frame"
        sleep 0.05
    done
    [ -n "$shown" ] || e2e_fail "$name: no first frame within 15 s"
    START_MS=$("$PYTHON" -c "print(round((float('$shown') - float('$launched')) * 1000))")
    # Whatever start-up still does after the first frame has done by now.
    sleep 0.5
    e2e_snapshot_title "$name"
    RSS_KB=$(awk '/^VmRSS:/ { print $2 }' "/proc/$GAME_PID/status")
    [ -n "$RSS_KB" ] || e2e_fail "$name: cannot read the game's resident memory"
    kill "$GAME_PID"
    e2e_wait_exit 10
    echo "$name: first frame after $START_MS ms, $((RSS_KB / 1024)) MiB resident"
}

e2e_snapshot_title() {
    WID=$(timeout 10 xdotool search --sync --onlyvisible --name '^Tamafuri$' 2>/dev/null | head -n 1)
    [ -n "$WID" ] || e2e_fail "$1: the game's window did not appear"
    e2e_wait_for 50 "$1: the title screen did not appear" e2e_title_shown
}

start_and_measure "warming up"
start_and_measure "normal start"
normal_ms=$START_MS
normal_kb=$RSS_KB

check() {
    start_and_measure "$1"
    [ "$START_MS" -le $((normal_ms + 1000)) ] ||
        e2e_fail "$1: the window took $START_MS ms, a normal start $normal_ms ms"
    [ "$RSS_KB" -le $((normal_kb + 64 * 1024)) ] ||
        e2e_fail "$1: $((RSS_KB / 1024)) MiB resident, a normal start $((normal_kb / 1024)) MiB"
}

huge_wave "$GAME_DIR/Music/MENU_MUSIC.new"
mv -f "$GAME_DIR/Music/MENU_MUSIC.new" "$GAME_DIR/Music/MENU_MUSIC"
check "2 GiB menu music"

for f in TRIAL_MUSIC Challenge_Series_MUSIC; do
    ln -f "$GAME_DIR/Music/MENU_MUSIC" "$GAME_DIR/Music/$f.new" && mv -f "$GAME_DIR/Music/$f.new" "$GAME_DIR/Music/$f"
done
check "2 GiB for all three music tracks"

for f in cursor delete cancel; do
    huge_wave "$GAME_DIR/Sound_Effect/$f.new"
    mv -f "$GAME_DIR/Sound_Effect/$f.new" "$GAME_DIR/Sound_Effect/$f"
done
check "2 GiB for all six sounds"
echo "big sound: ok"
