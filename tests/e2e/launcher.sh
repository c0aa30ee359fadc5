#!/usr/bin/env bash
# The launcher's options, run against scratch game folders. The configured
# launcher sits in a scratch prefix beside a stub game and a stub solver
# (which note where they were started, with what, and which sound files they
# found) and a set of default sounds. Then one real start of the game.
#
#   launcher.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$@"

configured="$BUILD_DIR/launcher/tamafuri"
[ -f "$configured" ] || e2e_fail "no configured launcher at $configured"
rel() { sed -n "s/^$1=//p" "$configured"; }
game_rel=$(rel game_rel) solver_rel=$(rel solver_rel) data_rel=$(rel data_rel) version=$(rel version)
[ -n "$game_rel" ] && [ -n "$solver_rel" ] && [ -n "$data_rel" ] && [ -n "$version" ] ||
    e2e_fail "the launcher does not name its paths and version"

# The scratch world, and beside it what the runs printed and started.
T=$E2E_TMP/world
IO=$E2E_TMP/io
mkdir -p "$T" "$IO"
prefix="$T/prefix"
launcher="$prefix/bin/tamafuri"
sounds="Sound_Effect/cursor Sound_Effect/delete Sound_Effect/cancel Music/MENU_MUSIC Music/TRIAL_MUSIC Music/Challenge_Series_MUSIC"
mkdir -p "$prefix/bin" "$(dirname "$prefix/$game_rel")" "$(dirname "$prefix/$solver_rel")" "$T/home" "$T/cwd"
cp "$configured" "$launcher"
chmod +x "$launcher"
for f in $sounds; do
    mkdir -p "$(dirname "$prefix/$data_rel/$f")"
    echo "default $f" >"$prefix/$data_rel/$f"
done
cat >"$prefix/$game_rel" <<EOF
#!/bin/sh
echo "game in \$(pwd)" >>"$IO/started"
for f in $sounds; do [ -r "\$f" ] && echo "sound \$f" >>"$IO/started"; done
exit 0
EOF
cat >"$prefix/$solver_rel" <<EOF
#!/bin/sh
echo "solver in \$(pwd): \$*" >>"$IO/started"
exit 0
EOF
chmod +x "$prefix/$game_rel" "$prefix/$solver_rel"

export HOME="$T/home"
export XDG_DATA_HOME="$T/xdg"
default_folder="$XDG_DATA_HOME/tamafuri"

# launch ARGS...: runs the launcher from $T/cwd; sets STATUS, OUT, ERR and
# STARTED (what the stubs noted).
launch() {
    rm -f "$IO/started"
    set +e
    (cd "$T/cwd" && "$launcher" "$@") >"$IO/out" 2>"$IO/err"
    STATUS=$?
    set -e
    OUT=$(<"$IO/out")
    ERR=$(<"$IO/err")
    STARTED=
    [ ! -f "$IO/started" ] || STARTED=$(<"$IO/started")
}

# Every file, folder and link under a folder: type, mode, size, link target
# and checksum.
listing() {
    (cd "$1" && find . -printf '%y %m %s %p -> %l\n' -type f -exec sha256sum {} + | LC_ALL=C sort)
}

chars() { wc -c <"$1" | tr -d ' '; }

game_started_in() {
    [ "$(grep -c '^game in ' <<<"$STARTED")" = 1 ] && grep -qx "game in $1" <<<"$STARTED"
}

all_sounds_seen() {
    [ "$(grep -c '^sound ' <<<"$STARTED")" = 6 ]
}

# ---- The first start makes the folder: a window, 333 ms, links to the sounds ----
launch
[ "$STATUS" = 0 ] || e2e_fail "the first start ended with $STATUS: $ERR"
game_started_in "$default_folder" || e2e_fail "the game was not started in $default_folder: $STARTED"
all_sounds_seen || e2e_fail "the game did not find its six sounds: $STARTED"
[ -d "$default_folder/Save_data" ] || e2e_fail "no Save_data"
[ "$(chars "$default_folder/Configuration_data/screen")" = 1 ] || e2e_fail "the first start is not windowed"
[ "$(chars "$default_folder/Configuration_data/speed")" = 2 ] || e2e_fail "the first start is not 333 ms"
for f in $sounds; do
    [ "$(readlink "$default_folder/$f")" = "$prefix/$data_rel/$f" ] || e2e_fail "$f is not a link to the installed sound"
done

# ---- Every setting option writes its file, and nothing else, then starts the game ----
# option | file | characters | what --settings says afterwards
while IFS='|' read -r option file count says; do
    d="$default_folder"
    printf 'zzzzzzz' >"$d/Configuration_data/$file"   # seven characters before
    before=$(listing "$d" | grep -v -E "/Configuration_data/$file( -> |\$)")
    launch "$option"
    [ "$STATUS" = 0 ] || e2e_fail "$option: status $STATUS: $ERR"
    [ -z "$ERR" ] || e2e_fail "$option: said $ERR"
    game_started_in "$d" || e2e_fail "$option: the game was not started once in $d: $STARTED"
    [ "$(chars "$d/Configuration_data/$file")" = "$count" ] ||
        e2e_fail "$option: $file holds $(chars "$d/Configuration_data/$file") characters, not $count"
    [ "$(listing "$d" | grep -v -E "/Configuration_data/$file( -> |\$)")" = "$before" ] ||
        e2e_fail "$option: something else changed"
    launch --settings
    grep -qx "$says" <<<"$OUT" || e2e_fail "$option: --settings does not say \"$says\": $OUT"
    [ -z "$STARTED" ] || e2e_fail "--settings started something"
done <<'EOF'
--window|screen|1|screen: window
--fullscreen|screen|0|screen: full screen
--speed=slow|speed|0|speed: 999 ms
--speed=normal|speed|1|speed: 666 ms
--speed=fast|speed|2|speed: 333 ms
--speed=instant|speed|3|speed: 0 ms
--speed=999|speed|0|speed: 999 ms
--speed=0|speed|3|speed: 0 ms
--pad-confirm=1|select|4|confirm: button 1
--pad-confirm=2|select|5|confirm: button 2
--pad-confirm=24|select|27|confirm: button 24
--pad-confirm=0|select|0|confirm: none
--pad-cancel=1|cansel|4|cancel: button 1
--pad-cancel=13|cansel|16|cancel: button 13
--pad-cancel=24|cansel|27|cancel: button 24
--pad-cancel=0|cansel|0|cancel: none
--scale=fill|scale|1|scale: fill
--scale=crisp|scale|0|scale: crisp
--music-volume=50|music_volume|50|music volume: 50 %
--music-volume=0|music_volume|0|music volume: 0 %
--music-volume=100|music_volume|100|music volume: 100 %
--effects-volume=7|effects_volume|7|effects volume: 7 %
--effects-volume=0|effects_volume|0|effects volume: 0 %
--shapes|shapes|1|shapes: on
--no-shapes|shapes|0|shapes: off
--english|english|1|language: English
--japanese|english|0|language: Japanese
EOF

# --keys writes the six key files (a key's number of characters, none for
# no key) and nothing else.
# option | characters of key_up, key_down, key_left, key_right, key_confirm, key_cancel | --settings
while IFS='|' read -r option counts says; do
    d="$default_folder"
    for job in up down left right confirm cancel; do printf 'zzzzzzz' >"$d/Configuration_data/key_$job"; done
    before=$(listing "$d" | grep -v -E "/Configuration_data/key_")
    launch "$option"
    [ "$STATUS" = 0 ] && [ -z "$ERR" ] || e2e_fail "$option: status $STATUS: $ERR"
    game_started_in "$d" || e2e_fail "$option: the game was not started once in $d: $STARTED"
    got=''
    for job in up down left right confirm cancel; do got="$got${got:+ }$(chars "$d/Configuration_data/key_$job")"; done
    [ "$got" = "$counts" ] || e2e_fail "$option: the key files hold $got characters, not $counts"
    [ "$(listing "$d" | grep -v -E "/Configuration_data/key_")" = "$before" ] || e2e_fail "$option: something else changed"
    launch --settings
    grep -qxF "$says" <<<"$OUT" || e2e_fail "$option: --settings does not say \"$says\": $OUT"
done <<'EOF'
--keys=w,s,a,d,space,backspace|17 31 30 32 57 14|keys: w,s,a,d,space,backspace (besides the arrows, Enter and Esc)
--keys=W,S,A,D,Space,BackSpace|17 31 30 32 57 14|keys: w,s,a,d,space,backspace (besides the arrows, Enter and Esc)
--keys=kp8,kp2,kp4,kp6,kpenter,kp0|72 80 75 77 156 82|keys: kp8,kp2,kp4,kp6,kpenter,kp0 (besides the arrows, Enter and Esc)
--keys=i,k,j,l,-,-|23 37 36 38 0 0|keys: i,k,j,l,-,- (besides the arrows, Enter and Esc)
--keys=-,-,-,-,z,x|0 0 0 0 44 45|keys: -,-,-,-,z,x (besides the arrows, Enter and Esc)
--keys=up,down,left,right,enter,esc|0 0 0 0 0 0|keys: the arrows, Enter and Esc
--keys=up,down,1,2,f12,delete|0 0 2 3 88 211|keys: -,-,1,2,f12,delete (besides the arrows, Enter and Esc)
--keys=default|0 0 0 0 0 0|keys: the arrows, Enter and Esc
EOF

# Several at once; the last of two for one setting wins.
launch --fullscreen --speed=instant --pad-confirm=2 --pad-cancel=3 --scale=fill --speed=normal
[ "$STATUS" = 0 ] || e2e_fail "combined options: status $STATUS: $ERR"
game_started_in "$default_folder" || e2e_fail "combined options: the game was not started once"
for fc in screen:0 speed:1 select:5 cansel:6 scale:1; do
    [ "$(chars "$default_folder/Configuration_data/${fc%:*}")" = "${fc#*:}" ] ||
        e2e_fail "combined options: ${fc%:*} does not hold ${fc#*:} characters"
done

# ---- --settings reads hand-written files as the game counts them ----
# file | bytes (printf format, or "missing") | what --settings says
d="$T/hand"
mkdir -p "$d/Configuration_data" "$d/Save_data"
while IFS='|' read -r file bytes says; do
    rm -rf "${d:?}/Configuration_data/$file"
    if [ "$bytes" = folder ]; then
        mkdir "$d/Configuration_data/$file"
    elif [ "$bytes" != missing ]; then
        # shellcheck disable=SC2059
        printf "$bytes" >"$d/Configuration_data/$file"
    fi
    before=$(listing "$d")
    launch --folder="$d" --settings
    [ "$STATUS" = 0 ] || e2e_fail "--settings: status $STATUS"
    grep -qx "$says" <<<"$OUT" || e2e_fail "--settings with $file '$bytes' does not say \"$says\": $OUT"
    [ -z "$STARTED" ] || e2e_fail "--settings started something"
    [ "$(listing "$d")" = "$before" ] || e2e_fail "--settings changed the folder"
done <<'EOF'
screen|x|screen: window
screen| |screen: window
screen|\r\n|screen: window
screen||screen: full screen
screen|\r\r\r|screen: full screen
screen|\032|screen: full screen
screen|\032abc|screen: full screen
screen|missing|screen: full screen
screen|folder|screen: full screen
speed|missing|speed: 999 ms
speed||speed: 999 ms
speed|a|speed: 666 ms
speed|ab|speed: 333 ms
speed|ab\r\n|speed: 0 ms
speed|ab\n|speed: 0 ms
speed|a\r\r\rb|speed: 333 ms
speed|abc|speed: 0 ms
speed|abcd|speed: 333 ms
speed|abcde|speed: 333 ms
speed|a\032bcd|speed: 666 ms
speed|\0\0\0|speed: 0 ms
select|missing|confirm: none
select|abc|confirm: none
select|abcd|confirm: button 1
select|\r\n\r\n\r\n\r\n|confirm: button 1
select|abcde\032fghijklmn|confirm: button 2
select|abcdefghijklmnopqrstuvwxyz0|confirm: button 24
select|abcdefghijklmnopqrstuvwxyz01|confirm: none
select|abcdefghijklmnopqrstuvwxyz0123456789|confirm: none
cansel|abcdefghij|cancel: button 7
cansel|\032abcdefghij|cancel: none
scale|missing|scale: crisp
scale||scale: crisp
scale|f|scale: fill
scale|\n|scale: fill
scale|\r|scale: crisp
scale|\032f|scale: crisp
music_volume|missing|music volume: 100 %
music_volume||music volume: 0 %
music_volume|abc|music volume: 3 %
music_volume|a\r\nb|music volume: 3 %
music_volume|abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz|music volume: 100 %
effects_volume|missing|effects volume: 100 %
effects_volume|\032|effects volume: 0 %
shapes|missing|shapes: off
shapes||shapes: off
shapes|y|shapes: on
english|missing|language: Japanese
english|\n|language: English
key_up|missing|keys: the arrows, Enter and Esc
key_up|abcdefghijklmnopq|keys: w,-,-,-,-,- (besides the arrows, Enter and Esc)
EOF

# --settings reads, as the game does, no more than 4096 bytes past the
# characters that matter (one for the screen), carriage returns included: a
# file of carriage returns runs on no further.
while IFS='|' read -r crs says; do
    rm -rf "$d/Configuration_data/screen"
    { head -c "$crs" /dev/zero | tr '\0' '\r'; printf x; } >"$d/Configuration_data/screen"
    launch --folder="$d" --settings
    grep -qx "$says" <<<"$OUT" || e2e_fail "--settings with $crs carriage returns and x: $OUT"
done <<'EOF'
4096|screen: window
4097|screen: full screen
1000000|screen: full screen
EOF

# --settings on a folder not made yet makes nothing, and shows what the
# first start then uses, as --settings reads it back after that start.
launch --folder="$T/nothing-yet" --settings
[ "$STATUS" = 0 ] && [ ! -e "$T/nothing-yet" ] && [ -z "$STARTED" ] ||
    e2e_fail "--settings on a new folder made it or started something"
grep -qx "screen: window" <<<"$OUT" && grep -qx "speed: 333 ms" <<<"$OUT" ||
    e2e_fail "--settings on a new folder: $OUT"
before_first_start=$(sed 1d <<<"$OUT")
launch --folder="$T/nothing-yet"
[ "$STATUS" = 0 ] && [ -n "$STARTED" ] || e2e_fail "the first start did not start the game"
launch --folder="$T/nothing-yet" --settings
[ "$(sed 1d <<<"$OUT")" = "$before_first_start" ] ||
    e2e_fail "--settings before the first start said $before_first_start, after it $(sed 1d <<<"$OUT")"
[ "$(chars "$T/nothing-yet/Configuration_data/screen")" = 1 ] &&
    [ "$(chars "$T/nothing-yet/Configuration_data/speed")" = 2 ] ||
    e2e_fail "the first start wrote other settings than a window and 333 ms"
rm -rf "$T/nothing-yet"

# ---- A bad value: one line on standard error, status 2, nothing touched ----
# The player's folder as it is before: it must stay so throughout.
untouched=$(listing "$default_folder")
check_refused() {
    launch "$@"
    [ "$STATUS" = 2 ] || e2e_fail "$*: status $STATUS, not 2"
    [ "$(wc -l <"$IO/err")" = 1 ] && [ -n "$ERR" ] || e2e_fail "$*: not one line on standard error: $ERR"
    [ -z "$OUT" ] || e2e_fail "$*: printed $OUT"
    [ -z "$STARTED" ] || e2e_fail "$*: started $STARTED"
    [ "$(listing "$default_folder")" = "$untouched" ] || e2e_fail "$*: files changed"
    [ ! -e "$T/new" ] || e2e_fail "$*: made the folder"
}
# The player's folder, and a folder not made yet.
for target in "$default_folder" "$T/new"; do
    while read -r -a args; do
        check_refused --folder="$target" "${args[@]}"
    done <<'EOF'
--speed=warp
--speed=
--speed=Fast
--speed=500
--pad-confirm=25
--pad-confirm=-1
--pad-confirm=1x
--pad-confirm=
--pad-confirm=01
--pad-cancel=100
--pad-cancel=x
--scale=big
--scale=
--watch=9
--watch=0
--watch=
--watch=1x
--watch=1 --pace=fast
--watch=1 --pace=-5
--watch=1 --pace=10001
--pace=50
--bogus
-h
--window=1
--mute=yes
--window --speed=warp
--mute --bogus
--unmute --scale=big
--speed=fast --pad-confirm=25 --help
--folder=
--daily=
--pack=x --daily=
--keys=
--keys=w,s,a,d,space
--keys=w,s,a,d,space,backspace,x
--keys=w,s,a,d,space,backspace,
--keys=w,,a,d,space,backspace
--keys=w,s,a,d,space,w
--keys=w,s,a,d,space,up
--keys=w,s,a,d,esc,backspace
--keys=enter,s,a,d,space,backspace
--keys=w,s,a,d,space,f11
--keys=w,s,a,d,space,lalt
--keys=w,s,a,d,space,capslock
--keys=w,s,a,d,space,bogus
--keys=bogus
--keys
--window --keys=w,s,a,d,space,space
--music-volume=101
--music-volume=-1
--music-volume=
--music-volume=50%
--music-volume=007
--music-volume=1e2
--effects-volume=1000
--effects-volume=x
--effects-volume
--shapes=yes
--english=1
--japanese=no
--shapes --effects-volume=200
EOF
done
XDG_DATA_HOME="$T/new" check_refused --bogus

# ---- --help and --version start nothing and make nothing ----
rm -rf "$T/new"
XDG_DATA_HOME="$T/new" launch --help
[ "$STATUS" = 0 ] && [ -z "$STARTED" ] && [ ! -e "$T/new" ] || e2e_fail "--help started or made something"
for option in --help --version --window --fullscreen --speed= --pad-confirm= --pad-cancel= --mute --unmute \
              --settings --folder= --scale= --watch= --pace= --music-volume= --effects-volume= --shapes \
              --no-shapes --english --japanese --keys=; do
    grep -q -- "$option" <<<"$OUT" || e2e_fail "--help does not mention $option"
done
XDG_DATA_HOME="$T/new" launch --version
[ "$STATUS" = 0 ] && [ "$OUT" = "tamafuri $version" ] && [ -z "$STARTED" ] && [ ! -e "$T/new" ] ||
    e2e_fail "--version: $OUT"

# ---- Mute and unmute: the folder comes back exactly, a player's own sounds included ----
d="$T/muted"
launch --folder="$d"
rm "$d/Sound_Effect/cursor"
echo "my own cursor" >"$d/Sound_Effect/cursor"
echo "my own tune" >"$T/tune"
ln -sfn "$T/tune" "$d/Music/TRIAL_MUSIC"
# A link into an install that moved away is made afresh; the player's own
# link and file stay.
ln -sfn "/old/prefix/$data_rel/Music/MENU_MUSIC" "$d/Music/MENU_MUSIC"
launch --folder="$d"
[ "$(readlink "$d/Music/MENU_MUSIC")" = "$prefix/$data_rel/Music/MENU_MUSIC" ] ||
    e2e_fail "a link into a moved install was not made afresh"
[ "$(readlink "$d/Music/TRIAL_MUSIC")" = "$T/tune" ] || e2e_fail "the player's own link was replaced"
[ "$(cat "$d/Sound_Effect/cursor")" = "my own cursor" ] || e2e_fail "the player's own file was replaced"
unmuted=$(listing "$d")

launch --folder="$d" --mute
[ "$STATUS" = 0 ] || e2e_fail "--mute: status $STATUS: $ERR"
game_started_in "$d" || e2e_fail "--mute did not start the game"
! grep -q '^sound ' <<<"$STARTED" || e2e_fail "muted, the game still found: $STARTED"
launch --folder="$d" --settings
grep -qx "sound: muted" <<<"$OUT" || e2e_fail "--settings does not say muted: $OUT"
# Started again while muted, and muted twice: still no sound, no link made.
launch --folder="$d"
! grep -q '^sound ' <<<"$STARTED" || e2e_fail "a later start while muted made sounds: $STARTED"
launch --folder="$d" --mute
! grep -q '^sound ' <<<"$STARTED" || e2e_fail "a second --mute brought sounds: $STARTED"

launch --folder="$d" --unmute
[ "$STATUS" = 0 ] || e2e_fail "--unmute: status $STATUS: $ERR"
game_started_in "$d" && all_sounds_seen || e2e_fail "unmuted, the game did not find its six sounds: $STARTED"
[ "$(listing "$d")" = "$unmuted" ] || e2e_fail "mute then unmute did not restore the folder exactly:
$(diff <(echo "$unmuted") <(listing "$d"))"
launch --folder="$d" --settings
grep -qx "sound: on" <<<"$OUT" || e2e_fail "--settings does not say on: $OUT"
# Unmuting what is not muted changes nothing.
launch --folder="$d" --unmute
[ "$(listing "$d")" = "$unmuted" ] || e2e_fail "--unmute on an unmuted folder changed it"
# A file put in place while muted stays, beside the one that comes back.
launch --folder="$d" --mute
echo "put in while muted" >"$d/Music/MENU_MUSIC"
launch --folder="$d" --unmute
[ "$(readlink "$d/Music/MENU_MUSIC")" = "$prefix/$data_rel/Music/MENU_MUSIC" ] &&
    [ "$(cat "$d/Music/MENU_MUSIC.while-muted")" = "put in while muted" ] ||
    e2e_fail "unmuting over a file put in while muted"

# ---- --folder: another folder, made like the default one; relative to where we are ----
rm -rf "$T/cwd/rel"
launch --folder=rel/game
game_started_in "$T/cwd/rel/game" || e2e_fail "--folder=rel/game: not started there: $STARTED"
[ -d "$T/cwd/rel/game/Save_data" ] && [ "$(chars "$T/cwd/rel/game/Configuration_data/speed")" = 2 ] &&
    [ "$(chars "$T/cwd/rel/game/Configuration_data/screen")" = 1 ] || e2e_fail "--folder: not made like the default"
all_sounds_seen || e2e_fail "--folder: no sounds"

# ---- XDG_DATA_HOME: a relative or empty one is ignored ----
for xdg in relative/data "" unset; do
    rm -rf "$T/home/.local" "$T/cwd/relative"
    if [ "$xdg" = unset ]; then
        saved=$XDG_DATA_HOME
        unset XDG_DATA_HOME
        launch
        export XDG_DATA_HOME="$saved"
    else
        XDG_DATA_HOME="$xdg" launch
    fi
    game_started_in "$T/home/.local/share/tamafuri" ||
        e2e_fail "XDG_DATA_HOME='$xdg': not started in ~/.local/share/tamafuri: $STARTED"
    [ -d "$T/home/.local/share/tamafuri/Save_data" ] || e2e_fail "XDG_DATA_HOME='$xdg': no folder made"
    [ ! -e "$T/cwd/relative" ] || e2e_fail "a relative XDG_DATA_HOME was used"
done
XDG_DATA_HOME="$T/abs" launch
game_started_in "$T/abs/tamafuri" || e2e_fail "an absolute XDG_DATA_HOME was not used: $STARTED"

# ---- --watch: the solver, from the game folder, with the level and the pace ----
launch --watch=3 --pace=50
[ "$STATUS" = 0 ] || e2e_fail "--watch: status $STATUS: $ERR"
[ "$STARTED" = "solver in $default_folder: --watch 3 --pace=50" ] || e2e_fail "--watch=3 --pace=50 started: $STARTED"
launch --speed=fast --watch=8
[ "$STARTED" = "solver in $default_folder: --watch 8" ] || e2e_fail "--watch=8 started: $STARTED"
[ "$(chars "$default_folder/Configuration_data/speed")" = 2 ] || e2e_fail "--watch did not write the speed first"

# ---- However it is called, the launcher finds its install ----
# Through a link to it, from a folder of links to its folder, by a relative
# name, and by sh with a relative name.
mkdir -p "$T/links" "$T/linkdir"
ln -sfn "$launcher" "$T/links/tamafuri"
ln -sfn "$prefix/bin" "$T/linkdir/bin"
while IFS='|' read -r where how; do
    rm -f "$IO/started"
    (cd "$where" && eval "$how") >"$IO/out" 2>"$IO/err" || e2e_fail "started as '$how' in $where: $(<"$IO/err")"
    STARTED=$(<"$IO/started")
    game_started_in "$default_folder" && all_sounds_seen ||
        e2e_fail "started as '$how' in $where: $STARTED"
done <<EOF
$T/cwd|"$T/links/tamafuri"
$T/cwd|"$T/linkdir/bin/tamafuri"
$prefix|bin/tamafuri
$prefix/bin|./tamafuri
$prefix|sh bin/tamafuri
EOF

# ---- A start with no option in a folder made before runs nothing but the game ----
e2e_need strace
rm -f "$IO/started"
(cd "$T/cwd" && strace -f -qq -e trace=fork,vfork,clone,clone3,execve -o "$IO/trace" "$launcher") >/dev/null 2>&1 ||
    e2e_fail "the start under strace failed"
game_started_in "$default_folder" || e2e_fail "under strace: the game was not started: $(<"$IO/started")"
# What happened before the game's exec.
before_game=$(sed "\\|execve(\".*/$game_rel\"|q" "$IO/trace")
grep -q "execve(\".*/$game_rel\"" <<<"$before_game" || e2e_fail "no exec of the game in the trace"
forks=$(grep -c -E '(clone|clone3|fork|vfork)\(' <<<"$before_game" || :)
execs=$(grep -c 'execve(' <<<"$before_game" || :)
[ "$forks" = 0 ] && [ "$execs" = 2 ] ||
    e2e_fail "a plain start made $forks processes and $execs execs before the game:
$before_game"

# ---- Settings files: written whole, through the player's links, or not at all ----
d="$T/links-folder"
launch --folder="$d"
c="$d/Configuration_data"
mkdir -p "$T/kept"
printf 'zzzzzzz' >"$T/kept/speed"
ln -sfn ../../kept/speed "$c/speed"        # a relative link to a file elsewhere
ln -sfn "$T/kept/select" "$c/select"      # a link to a file not made yet
launch --folder="$d" --speed=fast --pad-confirm=2
[ "$STATUS" = 0 ] || e2e_fail "writing through links: status $STATUS: $ERR"
[ "$(readlink "$c/speed")" = ../../kept/speed ] && [ "$(readlink "$c/select")" = "$T/kept/select" ] ||
    e2e_fail "a link the player made was replaced"
[ "$(chars "$T/kept/speed")" = 2 ] && [ "$(chars "$T/kept/select")" = 5 ] ||
    e2e_fail "the files behind the links do not hold the settings"
launch --folder="$d" --settings
grep -qx 'speed: 333 ms' <<<"$OUT" && grep -qx 'confirm: button 2' <<<"$OUT" ||
    e2e_fail "--settings does not read through the links: $OUT"
# A leftover of an interrupted start is no obstacle.
printf 'left over' >"$T/kept/speed.tmp"
launch --folder="$d" --speed=normal
[ "$STATUS" = 0 ] && [ "$(chars "$T/kept/speed")" = 1 ] && [ ! -e "$T/kept/speed.tmp" ] ||
    e2e_fail "a leftover temporary file: status $STATUS, $ERR"
[ -z "$(find "$d" "$T/kept" -name '*.tmp')" ] || e2e_fail "temporary files left: $(find "$d" "$T/kept" -name '*.tmp')"

# What cannot take a setting stops everything: status 1, one line on
# standard error, nothing started, every file as it was. In each case a
# setting that could be written comes first (they are written in the order
# screen, speed, select, cansel, scale).
# option... | what is in the way
mkfifo "$T/fifo"
while IFS='|' read -r options setup; do
    d="$T/blocked"
    rm -rf "$d"
    launch --folder="$d" --pad-cancel=5
    eval "$setup"
    before=$(listing "$d"; listing "$T/kept"; stat -c '%F' "$T/fifo")
    # shellcheck disable=SC2086
    launch --folder="$d" $options
    [ "$STATUS" = 1 ] || e2e_fail "$options with $setup: status $STATUS, not 1: $ERR"
    [ "$(wc -l <"$IO/err")" = 1 ] && [[ $ERR == "tamafuri: cannot write "* ]] ||
        e2e_fail "$options with $setup: not one line on standard error: $ERR"
    [ -z "$STARTED" ] || e2e_fail "$options with $setup: started $STARTED"
    [ "$(listing "$d"; listing "$T/kept"; stat -c '%F' "$T/fifo")" = "$before" ] ||
        e2e_fail "$options with $setup: files changed"
done <<EOF
--window --speed=instant|rm "\$d/Configuration_data/speed"; mkdir "\$d/Configuration_data/speed"
--speed=slow --pad-cancel=0|ln -sfn "$T/no/such/folder/cansel" "\$d/Configuration_data/cansel"
--scale=fill --window|ln -sfn "$T/fifo" "\$d/Configuration_data/scale"
--pad-confirm=3 --mute --scale=crisp|mkdir "\$d/Configuration_data/scale.tmp"; touch "\$d/Configuration_data/scale.tmp/x"
EOF

# ---- Under a file-size limit (ulimit -f 0) ----
# What the launcher says comes through a pipe, which the limit does not cover.
launch_limited() {
    rm -f "$IO/started"
    set +e
    ERR=$(cd "$T/cwd" && ulimit -f 0 && exec "$launcher" "$@" 2>&1 >/dev/null)
    STATUS=$?
    set -e
    STARTED=
    [ ! -f "$IO/started" ] || STARTED=started
}
d="$T/limited"
launch --folder="$d" --pad-confirm=7 --scale=fill
printf 'ab\r\n' >"$d/Configuration_data/speed"
printf 'zzzzzzz' >"$T/kept/screen"
ln -sfn "$T/kept/screen" "$d/Configuration_data/screen"
before=$(listing "$d"; listing "$T/kept")
# Each of these has something to write that the limit forbids: nothing at
# all is written, moved or started.
while read -r -a args; do
    launch_limited --folder="$d" "${args[@]}"
    [ "$STATUS" = 1 ] || e2e_fail "ulimit -f 0, ${args[*]}: status $STATUS, not 1: $ERR"
    [ "$(wc -l <<<"$ERR")" = 1 ] && [[ $ERR == "tamafuri: cannot write "*"file-size limit"* ]] ||
        e2e_fail "ulimit -f 0, ${args[*]}: not one line saying why: $ERR"
    [ -z "$STARTED" ] || e2e_fail "ulimit -f 0, ${args[*]}: something was started"
    [ "$(listing "$d"; listing "$T/kept")" = "$before" ] ||
        e2e_fail "ulimit -f 0, ${args[*]}: files changed:
$(diff <(echo "$before") <(listing "$d"; listing "$T/kept"))"
done <<'EOF'
--speed=instant
--window
--fullscreen --speed=instant
--scale=crisp --speed=slow --pad-cancel=1
--pad-confirm=24 --pad-cancel=0
--speed=fast --mute
--speed=normal --watch=2
--window --settings
EOF
# Empty files fit under any limit: those are written and the game starts,
# with the limit's signal handled as usual again (the stub game, whose
# first write breaks the limit, is ended by it).
launch_limited --folder="$d" --speed=slow --pad-confirm=0
[ "$STATUS" = 153 ] && [ -n "$STARTED" ] || e2e_fail "ulimit -f 0, empty files: status $STATUS, $ERR"
[ "$(chars "$d/Configuration_data/speed")" = 0 ] && [ "$(chars "$d/Configuration_data/select")" = 0 ] ||
    e2e_fail "ulimit -f 0: the empty files were not written"
# A first start under the limit makes no settings folder, so the next start
# makes the defaults.
launch_limited --folder="$T/limited-new"
[ "$STATUS" = 1 ] && [ -z "$STARTED" ] && [ ! -e "$T/limited-new/Configuration_data" ] ||
    e2e_fail "ulimit -f 0, first start: status $STATUS, $ERR"
launch --folder="$T/limited-new"
[ "$(chars "$T/limited-new/Configuration_data/screen")" = 1 ] &&
    [ "$(chars "$T/limited-new/Configuration_data/speed")" = 2 ] || e2e_fail "the start after a failed first start"

# ---- --settings shows the keys the game takes, and only those ----
# characters of key_up, key_down, key_left, key_right, key_confirm, key_cancel | --settings
d="$T/keys-by-hand"
mkdir -p "$d/Configuration_data" "$d/Save_data"
while IFS='|' read -r counts says; do
    i=0
    for job in up down left right confirm cancel; do
        i=$((i + 1))
        n=$(cut -d' ' -f"$i" <<<"$counts")
        head -c "$n" /dev/zero | tr '\0' 'x' >"$d/Configuration_data/key_$job"
    done
    launch --folder="$d" --settings
    grep -qxF "$says" <<<"$OUT" || e2e_fail "key files of $counts characters: --settings does not say \"$says\": $OUT"
done <<'EOF'
17 31 30 32 57 14|keys: w,s,a,d,space,backspace (besides the arrows, Enter and Esc)
1 1 1 1 1 1|keys: the arrows, Enter and Esc
1 31 28 208 57 14|keys: -,s,-,-,space,backspace (besides the arrows, Enter and Esc)
256 31 300 32 57 14|keys: -,s,-,d,space,backspace (besides the arrows, Enter and Esc)
17 17 30 32 57 14|keys: -,-,a,d,space,backspace (besides the arrows, Enter and Esc)
87 56 58 184 69 148|keys: the arrows, Enter and Esc
86 90 30 32 57 14|keys: key86,-,a,d,space,backspace (besides the arrows, Enter and Esc)
EOF

# ---- The daily pack outside the years it covers ----
# A clock the launcher reads (date +%Y) set to a year without daily packs.
mkdir -p "$T/clock"
for year in 1970 1999 10000; do
    printf '#!/bin/sh\ncase "$*" in\n*+%%Y*) echo %s ;;\n*) exec /bin/date "$@" ;;\nesac\n' "$year" >"$T/clock/date"
    chmod +x "$T/clock/date"
    PATH="$T/clock:$PATH" launch --daily
    [ "$STATUS" = 2 ] && [ -z "$STARTED" ] || e2e_fail "--daily in $year: status $STATUS, started $STARTED"
    [ "$(wc -l <"$IO/err")" = 1 ] &&
        grep -q "the year $year, and the daily packs are made for the days of the years 2000 to 9999" <<<"$ERR" ||
        e2e_fail "--daily in $year does not say why: $ERR"
done
PATH="$T/clock:$PATH" launch --daily=2024-02-29
[ "$STATUS" = 0 ] || e2e_fail "a named day with the clock in 10000: status $STATUS, $ERR"

# ---- A folder at Configuration_data/pack takes no pack ----
d="$T/pack-folder"
launch --folder="$d"
mkdir -p "$d/Configuration_data/pack"
touch "$d/Configuration_data/pack/inside" "$T/some.pack"
before=$(listing "$d")
for option in --pack="$T/some.pack" --daily --daily=2024-01-01; do
    launch --folder="$d" "$option"
    # (The pack file itself may be read first: nothing is written then.)
    [ "$STATUS" = 1 ] && [ "$(wc -l <"$IO/err")" = 1 ] && ! grep -q -e '^game in' -e '--generate' <<<"$STARTED" ||
        e2e_fail "$option with a folder at Configuration_data/pack: status $STATUS, started $STARTED: $ERR"
    grep -q "Configuration_data/pack is a folder" <<<"$ERR" || e2e_fail "$option: does not say why: $ERR"
    [ "$(listing "$d")" = "$before" ] || e2e_fail "$option: the folder changed"
done

# ---- A game folder that cannot be made: one line of the launcher's own ----
: >"$T/a-file"
launch --folder="$T/a-file/tamafuri"
[ "$STATUS" = 1 ] && [ -z "$STARTED" ] || e2e_fail "a folder under a file: status $STATUS"
[ "$(wc -l <"$IO/err")" = 1 ] &&
    [ "$ERR" = "tamafuri: cannot make the game folder $T/a-file/tamafuri: Not a directory" ] ||
    e2e_fail "a folder under a file: not one line of the launcher's own: $ERR"

# ---- One real start: the game in a window from a new folder, ended through its menu ----
e2e_start_xvfb
real="$T/real"
(exec env SDL_AUDIODRIVER=dummy "$BUILD_DIR/run/bin/tamafuri" --folder="$real" --window --speed=fast \
    >"$IO/game.out" 2>"$E2E_TMP/game.err") &
GAME_PID=$!
e2e_find_window
e2e_wait_for 50 "no title screen" e2e_title_shown
for _ in 1 2 3; do e2e_press Down; done
e2e_press Return
e2e_wait_exit 5
[ "$GAME_STATUS" = 0 ] || e2e_fail "the real start ended with $GAME_STATUS"
[ "$(chars "$real/Configuration_data/screen")" = 1 ] && [ "$(chars "$real/Configuration_data/speed")" = 2 ] ||
    e2e_fail "the real start did not write its settings"
echo "launcher: ok"
