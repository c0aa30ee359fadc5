#!/usr/bin/env bash
# Installing like a Linux game: `cmake --install` puts the game, the
# launcher, the solver, the sounds, the desktop entry, the metadata, the
# manual pages and the icons in place, in the layout of a Debian game, and
# the Debian package passes lintian; the launcher
# makes the player's data folder on the first start, keeps it on later ones,
# and the game runs from it.
source "$(dirname "$0")/lib.sh" "$@"

root="$E2E_TMP/root"
DESTDIR="$root" cmake --install "$BUILD_DIR" --prefix /usr >"$E2E_TMP/install.log" 2>&1 ||
    e2e_fail "cmake --install failed: $(tail -n 5 "$E2E_TMP/install.log")"
icon_sizes="16 32 48 64 128 256"
installed="games/tamafuri games/tamafuri-solve lib/games/tamafuri/tamafuri
    share/applications/tamafuri.desktop share/metainfo/io.github.tamafuri.Tamafuri.metainfo.xml
    share/man/man6/tamafuri.6.gz share/man/man6/tamafuri-solve.6.gz
    share/doc/tamafuri/copyright share/doc/tamafuri/changelog.gz
    share/games/tamafuri/Sound_Effect/cursor share/games/tamafuri/Sound_Effect/delete
    share/games/tamafuri/Sound_Effect/cancel share/games/tamafuri/Music/MENU_MUSIC
    share/games/tamafuri/Music/TRIAL_MUSIC share/games/tamafuri/Music/Challenge_Series_MUSIC"
for n in $icon_sizes; do installed="$installed share/icons/hicolor/${n}x$n/apps/tamafuri.png"; done
for f in $installed; do
    [ -s "$root/usr/$f" ] || e2e_fail "not installed: $f"
done
for d in bin libexec share/tamafuri; do
    [ ! -e "$root/usr/$d" ] || e2e_fail "left over from the old layout: usr/$d"
done
grep -q '^Exec=tamafuri$' "$root/usr/share/applications/tamafuri.desktop" || e2e_fail "desktop entry without Exec"
"$root/usr/games/tamafuri-solve" 1 >"$E2E_TMP/solve.out" 2>/dev/null ||
    e2e_fail "the installed solver failed on level 1"
grep -q '^Level 1: can be won' "$E2E_TMP/solve.out" || e2e_fail "the installed solver did not solve level 1"

# The checks a distribution runs: the desktop entry, the AppStream metadata
# and both manual pages (groff warnings on, in a UTF-8 locale for the
# glossary's Japanese).
desktop-file-validate "$root/usr/share/applications/tamafuri.desktop" >"$E2E_TMP/check.out" 2>&1 ||
    e2e_fail "desktop-file-validate: $(cat "$E2E_TMP/check.out")"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.tamafuri.Tamafuri.metainfo.xml" \
    >"$E2E_TMP/check.out" 2>&1 || e2e_fail "appstreamcli validate: $(cat "$E2E_TMP/check.out")"
for page in tamafuri tamafuri-solve; do
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man6/$page.6.gz" \
        >"$E2E_TMP/$page.txt" 2>"$E2E_TMP/check.out" || e2e_fail "man -l $page.6.gz failed"
    [ ! -s "$E2E_TMP/check.out" ] || e2e_fail "man -l $page.6.gz warns: $(cat "$E2E_TMP/check.out")"
    grep -q "^NAME" "$E2E_TMP/$page.txt" || e2e_fail "$page.6 renders without a NAME section"
done
for word in 残存だんご数 使用可能なだんご 成功回数 難易度 少ない; do
    grep -q "$word" "$E2E_TMP/tamafuri.txt" || e2e_fail "the glossary lacks $word"
done

# Every icon is a PNG of its size, drawn on a transparent background; the
# 16 px one is the window icon itself.
"$BUILD_DIR/make_icon" "$E2E_TMP/window-icon.png" || e2e_fail "make_icon failed"
cmp -s "$E2E_TMP/window-icon.png" "$root/usr/share/icons/hicolor/16x16/apps/tamafuri.png" ||
    e2e_fail "the 16 px icon is not the window icon"
for n in $icon_sizes; do
    "$PYTHON" - "$root/usr/share/icons/hicolor/${n}x$n/apps/tamafuri.png" "$n" <<'PY' || e2e_fail "icon ${n}x$n"
import struct, sys, zlib
path, n = sys.argv[1], int(sys.argv[2])
data = open(path, "rb").read()
if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
    sys.exit(f"{path}: not a PNG")
w, h, depth, kind = struct.unpack(">IIBB", data[16:26])
if (w, h, depth, kind) != (n, n, 8, 6):
    sys.exit(f"{path}: {w}x{h} depth {depth} type {kind}, not {n}x{n} RGBA")
idat, at = b"", 8
while at < len(data):
    size, tag = struct.unpack(">I4s", data[at:at + 8])
    if tag == b"IDAT":
        idat += data[at + 8:at + 8 + size]
    at += 12 + size
raw = zlib.decompress(idat)
row = 1 + 4 * n
if len(raw) != n * row or any(raw[y * row] != 0 for y in range(n)):
    sys.exit(f"{path}: unexpected scanlines")
alpha = lambda x, y: raw[y * row + 1 + 4 * x + 3]
corners = [alpha(0, 0), alpha(n - 1, 0), alpha(0, n - 1), alpha(n - 1, n - 1)]
if any(corners) or alpha(n // 2, n // 2) != 255:
    sys.exit(f"{path}: corners {corners}, centre {alpha(n // 2, n // 2)}: not a round face")
PY
done

# The Debian package holds the same files, and lintian finds nothing wrong
# with it: no error, no warning.
(cd "$BUILD_DIR" && cpack -B "$E2E_TMP/pkg") >"$E2E_TMP/cpack.log" 2>&1 ||
    e2e_fail "cpack failed: $(tail -n 5 "$E2E_TMP/cpack.log")"
deb="$E2E_TMP/pkg/tamafuri_1.0.0_amd64.deb"
[ -s "$deb" ] || e2e_fail "no tamafuri_1.0.0_amd64.deb was made: $(ls "$E2E_TMP/pkg")"
dpkg-deb -c "$deb" >"$E2E_TMP/deb.list" || e2e_fail "cannot list the package"
for f in $installed; do
    grep -q " \./usr/$f\$" "$E2E_TMP/deb.list" || e2e_fail "the package lacks usr/$f"
done
grep -Eq ' \./usr/(bin|libexec)/' "$E2E_TMP/deb.list" && e2e_fail "the package has files in usr/bin or usr/libexec"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libvorbisfile3 libmpg123-0 libc6 libsdl2-2.0-0; do
    grep -q "\(^\|, \)$dep\( \|,\|$\)" <<<"$depends" || e2e_fail "the package does not depend on $dep: $depends"
done
# The glyphs are compiled in: the font and its libraries are only needed to build.
for dep in fonts-ipafont-gothic libsdl2-ttf-2.0-0 libfontconfig1 libfreetype6; do
    grep -q "\(^\|, \)$dep\( \|,\|$\)" <<<"$depends" && e2e_fail "the package depends on $dep: $depends"
done
lintian --allow-root "$deb" >"$E2E_TMP/lintian.out" 2>&1
lintian_status=$?
if [ "$lintian_status" != 0 ] || grep -q '^[EW]: ' "$E2E_TMP/lintian.out"; then
    e2e_fail "lintian (status $lintian_status):
$(cat "$E2E_TMP/lintian.out")"
fi

e2e_start_xvfb
export XDG_DATA_HOME="$E2E_TMP/xdg"
data="$XDG_DATA_HOME/tamafuri"

start_launcher() {
    (exec env SDL_AUDIODRIVER=dummy "$root/usr/games/tamafuri" >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err") &
    GAME_PID=$!
    e2e_find_window
}
exit_through_menu() {
    for _ in 1 2 3; do e2e_press Down; done
    e2e_press Return
    e2e_wait_exit 5
    [ "$GAME_STATUS" = 0 ] || e2e_fail "exit status $GAME_STATUS"
}

start_launcher
exit_through_menu
[ -d "$data/Save_data" ] || e2e_fail "no Save_data in the player's folder"
[ "$(wc -c <"$data/Configuration_data/screen")" = 1 ] || e2e_fail "the first start is not windowed"
[ "$(wc -c <"$data/Configuration_data/speed")" = 2 ] || e2e_fail "the first start is not at 333 ms"
for f in Sound_Effect/cursor Music/MENU_MUSIC; do
    [ -L "$data/$f" ] && [ -s "$data/$f" ] || e2e_fail "$f is not a working link to the installed sound"
done

# A second start keeps the player's saves, settings and own sounds.
printf 'x' >"$data/Save_data/Level2_Save"
rm "$data/Sound_Effect/cursor"
printf 'RIFF' >"$data/Sound_Effect/cursor"
printf 'abc' >"$data/Configuration_data/speed"
start_launcher
exit_through_menu
[ "$(cat "$data/Save_data/Level2_Save")" = x ] || e2e_fail "a save was lost"
[ "$(cat "$data/Sound_Effect/cursor")" = RIFF ] || e2e_fail "the player's own sound was replaced"
[ "$(cat "$data/Configuration_data/speed")" = abc ] || e2e_fail "the player's setting was replaced"
echo "install: ok"
