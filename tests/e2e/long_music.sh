#!/bin/bash
# Long music plays at once, without holding up the start or filling the
# memory: a 10-minute Ogg Vorbis track and a 10-minute WAVE track (a LIST
# chunk before its format, as audio editors write them) as the menu music.
# Each time the title shows as soon as with the default music (over three
# starts, the median CPU time the game has used by its first frame within
# 60 ms, the median wall time within 300 ms), the music is heard (SDL's disk driver
# records what the game plays: the recording holds the tone), and the
# game's peak resident memory stays within 4 MiB of a start with the
# default music, which is kept decoded while these are decoded as they play.
#
#   long_music.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"
e2e_need sox

e2e_prepare_folder 1
e2e_start_xvfb

# Encoding ten minutes of Ogg Vorbis takes a while: the track is made once
# for the build folder and kept there.
cache="$BUILD_DIR/e2e-sounds"
ogg="$cache/ten_minutes.ogg"
if [ ! -s "$ogg" ]; then
    mkdir -p "$cache" || e2e_fail "cannot make $cache"
    sox -n -r 44100 -c 2 -t ogg "$ogg.new" synth 600 sine 330 sine 440 2>/dev/null && mv -f "$ogg.new" "$ogg" ||
        e2e_fail "cannot encode $ogg"
fi
# Ten minutes of 16-bit stereo at 44.1 kHz (101 MiB): a tone for the first
# twenty seconds, then a hole in the file.
wav="$E2E_TMP/ten_minutes.wav"
sox -n -r 44100 -c 2 -b 16 -t raw "$E2E_TMP/tone.raw" synth 20 sine 440 2>/dev/null || e2e_fail "cannot make a tone"
"$PYTHON" - "$wav" "$E2E_TMP/tone.raw" <<'PY' || e2e_fail "cannot write $wav"
import struct, sys
data = 600 * 44100 * 4
info = b"INFOISFT" + struct.pack("<I", 14) + b"Audio editor\0\0" + b"ICMT" + struct.pack("<I", 2000) + b"c" * 2000
chunks = b"LIST" + struct.pack("<I", len(info)) + info
chunks += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 2, 44100, 44100 * 4, 4, 16)
chunks += b"data" + struct.pack("<I", data)
with open(sys.argv[1], "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 4 + len(chunks) + data) + b"WAVE" + chunks)
    f.write(open(sys.argv[2], "rb").read())
    f.truncate(12 + len(chunks) + data)
PY

# start_and_measure NAME: starts the game with the disk driver recording,
# waits for its first frame and for the title, listens for a second; sets
# START_MS (launch to first frame), HWM_KB (peak resident memory) and
# START_CPU (CPU by then, in ms), HWM_KB (peak resident memory) and HEARD
# (frames of the recording that are not silent).
start_and_measure() {
    local name=$1 launched shown i
    rm -f "$E2E_TMP/game.err" "$E2E_TMP/recording.raw"
    launched=$(date +%s.%N)
    SDL_AUDIODRIVER=disk e2e_start_game TAMAFURI_REPORT_FIRST_FRAME=1 SDL_DISKAUDIOFILE="$E2E_TMP/recording.raw"
    for ((i = 0; i < 300; i++)); do
        shown=$(sed -n 's/^tamafuri: first frame at \([0-9.]*\) s.*/\1/p' "$E2E_TMP/game.err" 2>/dev/null)
        [ -n "$shown" ] && break
        kill -0 "$GAME_PID" 2>/dev/null || e2e_fail "$name: the game ended before its first frame"
        sleep 0.05
    done
    [ -n "$shown" ] || e2e_fail "$name: no first frame within 15 s"
    START_MS=$("$PYTHON" -c "print(round((float('$shown') - float('$launched')) * 1000))")
    START_CPU=$(sed -n 's/^tamafuri: first frame at .* \([0-9]*\)\.[0-9]* ms CPU$/\1/p' "$E2E_TMP/game.err")
    WID=$(timeout 10 xdotool search --sync --onlyvisible --name '^Tamafuri$' 2>/dev/null | head -n 1)
    [ -n "$WID" ] || e2e_fail "$name: the game's window did not appear"
    e2e_wait_for 50 "$name: the title screen did not appear" e2e_title_shown
    sleep 1
    HWM_KB=$(awk '/^VmHWM:/ { print $2 }' "/proc/$GAME_PID/status")
    [ -n "$HWM_KB" ] || e2e_fail "$name: cannot read the game's memory"
    HEARD=$("$PYTHON" -c "
import array
a = array.array('h', open('$E2E_TMP/recording.raw', 'rb').read())
print(sum(1 for i in range(0, len(a) - 1, 2) if a[i] or a[i + 1]))")
    kill "$GAME_PID"
    e2e_wait_exit 10
}

median() { printf '%s\n' "$@" | sort -n | sed -n 2p; }

# measure NAME: three starts; sets MEDIAN_MS and MEDIAN_CPU, and HWM_KB and
# HEARD of the last, and checks that the music was heard each time.
measure() {
    local times=() cpus=() n
    for n in 1 2 3; do
        start_and_measure "$1"
        [ "$HEARD" -ge 22050 ] || e2e_fail "$1: only $HEARD frames of music heard in the first second"
        times+=("$START_MS")
        cpus+=("$START_CPU")
    done
    MEDIAN_MS=$(median "${times[@]}")
    MEDIAN_CPU=$(median "${cpus[@]}")
    echo "$1: first frame after ${times[*]} ms (median $MEDIAN_MS), ${cpus[*]} ms CPU by then" \
        "(median $MEDIAN_CPU), peak $((HWM_KB / 1024)) MiB resident, $HEARD frames heard"
}

start_and_measure "warming up"
measure "default music"
normal_ms=$MEDIAN_MS
normal_cpu=$MEDIAN_CPU
normal_kb=$HWM_KB

check() {
    cp -f "$1" "$GAME_DIR/Music/MENU_MUSIC.new" && mv -f "$GAME_DIR/Music/MENU_MUSIC.new" "$GAME_DIR/Music/MENU_MUSIC" ||
        e2e_fail "cannot put $1 in place"
    measure "$2"
    [ "$MEDIAN_CPU" -le $((normal_cpu + 60)) ] ||
        e2e_fail "$2: $MEDIAN_CPU ms of CPU by the first frame, with the default music $normal_cpu ms"
    [ "$MEDIAN_MS" -le $((normal_ms + 300)) ] ||
        e2e_fail "$2: the title took $MEDIAN_MS ms, with the default music $normal_ms ms"
    [ "$HWM_KB" -le $((normal_kb + 4 * 1024)) ] ||
        e2e_fail "$2: peak $HWM_KB KiB resident, with the default music $normal_kb KiB"
}

check "$ogg" "10-minute Ogg Vorbis"
check "$wav" "10-minute WAVE"
echo "long music: ok"
