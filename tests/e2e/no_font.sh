#!/bin/bash
# The game's glyphs are compiled in: it links no font library, starts and
# draws its texts where fontconfig knows no font at all, and at the title
# has mapped no font library, no font file, no fontconfig cache and no
# iconv module.
#
#   no_font.sh <game binary> <source dir> <build dir>
source "$(dirname "$0")/lib.sh" "$1" "$2" "$3"

font_stack='libSDL2_ttf|libfontconfig|libfreetype|libharfbuzz|libglib-2|libgraphite2|libpng|libbrotli'
linked=$(ldd "$GAME_BIN" | grep -E "$font_stack")
[ -z "$linked" ] || e2e_fail "the game links the font stack: $linked"

e2e_start_xvfb
e2e_prepare_folder 1
mkdir -p "$E2E_TMP/fc-cache"
printf '<?xml version="1.0"?>\n<fontconfig><cachedir>%s</cachedir></fontconfig>\n' "$E2E_TMP/fc-cache" \
    >"$E2E_TMP/no-fonts.conf"
e2e_start_game FONTCONFIG_FILE="$E2E_TMP/no-fonts.conf"
e2e_find_window
e2e_wait_for 50 "no title screen" e2e_title_shown
# The red dango's centre, the title in white and blue, "Practice Mode" in red.
[ "$(e2e_pixels "$E2E_SNAP" 94 94)" = "255 0 0" ] || e2e_fail "no red dango: $(e2e_pixels "$E2E_SNAP" 94 94)"
[ "$(e2e_count "$E2E_SNAP" 90 100 360 170 0 0 255)" -gt 500 ] || e2e_fail "no blue \"Tamafuri\""
[ "$(e2e_count "$E2E_SNAP" 90 100 360 170 255 255 255)" -gt 100 ] || e2e_fail "no white \"Tamafuri\""
[ "$(e2e_count "$E2E_SNAP" 200 320 420 352 255 0 0)" -gt 50 ] || e2e_fail "\"Practice Mode\" is not red"

mapped=$(awk '{print $6}' "/proc/$GAME_PID/maps" | sort -u |
    grep -E "$font_stack|fontconfig|/fonts/|\.ttf$|\.otf$|\.ttc$|/gconv/.*\.so$")
[ -z "$mapped" ] || e2e_fail "mapped at the title: $mapped"
[ -z "$(ls -A "$E2E_TMP/fc-cache")" ] || e2e_fail "fontconfig wrote a cache: $(ls "$E2E_TMP/fc-cache")"

for _ in 1 2 3; do e2e_press Down; done
e2e_press Return
e2e_wait_exit 5
[ "$GAME_STATUS" = 0 ] || e2e_fail "exit status $GAME_STATUS"
[ -s "$E2E_TMP/game.err" ] && e2e_fail "the game wrote to standard error: $(head -n 3 "$E2E_TMP/game.err")"
echo "no font: ok"
