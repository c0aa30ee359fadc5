#!/usr/bin/env bash
# Installing like a Linux game: `cmake --install` puts the binary, the
# launcher, the sounds, the desktop entry and the icon in place; the launcher
# makes the player's data folder on the first start, keeps it on later ones,
# and the game runs from it.
source "$(dirname "$0")/lib.sh" "$@"

root="$E2E_TMP/root"
DESTDIR="$root" cmake --install "$BUILD_DIR" --prefix /usr >"$E2E_TMP/install.log" 2>&1 ||
    e2e_fail "cmake --install failed: $(tail -n 5 "$E2E_TMP/install.log")"
for f in bin/tamafuri libexec/tamafuri/tamafuri share/applications/tamafuri.desktop \
         share/icons/hicolor/16x16/apps/tamafuri.png \
         share/tamafuri/Sound_Effect/cursor share/tamafuri/Sound_Effect/delete share/tamafuri/Sound_Effect/cancel \
         share/tamafuri/Music/MENU_MUSIC share/tamafuri/Music/TRIAL_MUSIC share/tamafuri/Music/Challenge_Series_MUSIC; do
    [ -s "$root/usr/$f" ] || e2e_fail "not installed: $f"
done
grep -q '^Exec=tamafuri$' "$root/usr/share/applications/tamafuri.desktop" || e2e_fail "desktop entry without Exec"
head -c 8 "$root/usr/share/icons/hicolor/16x16/apps/tamafuri.png" | od -An -c | grep -q 'P   N   G' ||
    e2e_fail "the icon is not a PNG"

# The Debian package holds the same files and names its libraries.
(cd "$BUILD_DIR" && cpack -B "$E2E_TMP/pkg") >"$E2E_TMP/cpack.log" 2>&1 ||
    e2e_fail "cpack failed: $(tail -n 5 "$E2E_TMP/cpack.log")"
deb=$(ls "$E2E_TMP"/pkg/tamafuri_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || e2e_fail "no Debian package was made"
dpkg-deb -c "$deb" >"$E2E_TMP/deb.list" || e2e_fail "cannot list the package"
for f in usr/bin/tamafuri usr/libexec/tamafuri/tamafuri usr/share/applications/tamafuri.desktop \
         usr/share/tamafuri/Music/MENU_MUSIC; do
    grep -q " \./$f\$" "$E2E_TMP/deb.list" || e2e_fail "the package lacks $f"
done
dpkg-deb -f "$deb" Depends | grep -q fonts-ipafont-gothic || e2e_fail "the package does not depend on its font"

e2e_start_xvfb
export XDG_DATA_HOME="$E2E_TMP/xdg"
data="$XDG_DATA_HOME/tamafuri"

start_launcher() {
    (exec env SDL_AUDIODRIVER=dummy "$root/usr/bin/tamafuri" >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err") &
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
