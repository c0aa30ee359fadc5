#!/bin/bash
# When the game cannot start it says why in one line on standard error and
# ends with status 255 (-1): without a display, and with a display that cannot
# be reached (the message names it). (It needs no font: no_font.sh.)
#
#   cannot_start.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"

e2e_prepare_folder 1

# expect_refusal NAME PATTERN ENV...: runs the game with that environment.
expect_refusal() {
    local name=$1 pattern=$2
    shift 2
    (cd "$GAME_DIR" && exec env "$@" SDL_AUDIODRIVER=dummy timeout 20 ./tamafuri \
        >"$E2E_TMP/out" 2>"$E2E_TMP/err")
    local status=$?
    [ "$status" = 255 ] || e2e_fail "$name: exit status $status, not 255"
    grep -q "^tamafuri: $pattern" "$E2E_TMP/err" || e2e_fail "$name: no clear message: $(cat "$E2E_TMP/err")"
    [ "$(wc -l <"$E2E_TMP/err")" = 1 ] || e2e_fail "$name: more than one line: $(cat "$E2E_TMP/err")"
    [ -z "$(find "$GAME_DIR" -newer "$E2E_TMP/out" -type f)" ] || e2e_fail "$name: files were written"
}

expect_refusal "no display" "no display" -u DISPLAY -u WAYLAND_DISPLAY
# A display number with no server behind it, as after the X session has gone.
n=7000
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
expect_refusal "display not reachable" "cannot open display \":$n\"\$" \
    -u WAYLAND_DISPLAY DISPLAY=":$n" XDG_RUNTIME_DIR="$E2E_TMP"
# Without XDG_RUNTIME_DIR Wayland's library has words of its own, which the
# player is spared.
expect_refusal "display not reachable, no XDG_RUNTIME_DIR" "cannot open display \":$n\"\$" \
    -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR DISPLAY=":$n"
expect_refusal "Wayland display not reachable" "cannot open Wayland display \"tamafuri-none\"\$" \
    -u DISPLAY -u XDG_RUNTIME_DIR WAYLAND_DISPLAY=tamafuri-none

echo "cannot start: ok"
