#!/usr/bin/env bash
# ./run builds what the options given need on a fresh clone: the game and its
# sounds for a plain start, and the walkthrough solver too for --pack,
# --daily, --daily-list and --watch, also after a plain start has built the
# rest; once everything is there nothing is built again. The real ./run and
# tools/setup.sh run in a copy of the tree, with cmake, the launcher and the
# package check replaced by stand-ins first on the PATH that record what they
# are asked (no compiler runs).
#
#   run_targets.sh <source dir>
set -uo pipefail
src=$(readlink -f "$1")
tmp=$(mktemp -d /tmp/tamafuri-run.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

fake="$tmp/bin"
mkdir -p "$fake"
# Every package counts as installed: apt-get is never asked.
cat >"$fake/dpkg-query" <<'FAKE'
#!/bin/sh
printf 'install ok installed'
FAKE
cat >"$fake/apt-get" <<'FAKE'
#!/bin/sh
echo "apt-get $*" >>"$FAKE_LOG"
exit 1
FAKE
# cmake -S SRC -B DIR ...: a configured folder with the launcher in it, as
# the real configuration makes it. cmake --build DIR -jN --target T...: each
# target becomes a program that does nothing, and the targets are logged.
cat >"$fake/cmake" <<'FAKE'
#!/bin/bash
if [ "$1" = --build ]; then
    dir=$2
    shift 2
    targets=()
    while [ $# -gt 0 ]; do
        case $1 in
        --target) shift; while [ $# -gt 0 ] && [[ $1 != -* ]]; do targets+=("$1"); shift; done ;;
        *) shift ;;
        esac
    done
    echo "build ${targets[*]}" >>"$FAKE_LOG"
    for t in "${targets[@]}"; do printf '#!/bin/sh\n' >"$dir/$t"; chmod +x "$dir/$t"; done
    exit 0
fi
while [ $# -gt 0 ]; do
    [ "$1" = -B ] && dir=$2
    shift
done
mkdir -p "$dir/run/bin"
: >"$dir/CMakeCache.txt"
cat >"$dir/run/bin/tamafuri" <<'LAUNCHER'
#!/bin/sh
echo "launcher $*" >>"$FAKE_LOG"
LAUNCHER
chmod +x "$dir/run/bin/tamafuri"
FAKE
chmod +x "$fake"/*

tree="$tmp/tree"
mkdir -p "$tree/tools"
cp "$src/run" "$tree/"
cp "$src/tools/setup.sh" "$tree/tools/"
cp "$src/debian-packages.txt" "$src/CMakeLists.txt" "$tree/"

# run_case ARGS...: ./run in the copy; the log of what it asked for.
run_case() {
    : >"$tmp/log"
    (cd "$tmp" && env PATH="$fake:$PATH" FAKE_LOG="$tmp/log" "$tree/run" "$@") >"$tmp/out" 2>&1 ||
        fail "./run $*: status $?: $(tail -n 3 "$tmp/out")"
}
# expect WHAT ARGS...: after run_case ARGS, the build asked for exactly WHAT
# ("" for no build), and the launcher got the options after the game folder.
expect() {
    local want=$1
    shift
    run_case "$@"
    local built
    built=$(sed -n 's/^build //p' "$tmp/log")
    [ "$built" = "$want" ] || fail "./run $*: built '$built', not '$want'"
    grep -qxF "launcher --folder=$tree/game${*:+ $*}" "$tmp/log" ||
        fail "./run $*: the launcher was not started with its options: $(cat "$tmp/log")"
    grep -q '^apt-get' "$tmp/log" && fail "./run $*: apt-get was asked: $(cat "$tmp/log")"
}
fresh() { rm -rf "$tree/build"; }

game="tamafuri make_sounds"
with_solver="tamafuri make_sounds tamafuri-solve"
# A fresh clone, one option at a time.
for options in "--daily" "--daily=2026-12-24" "--pack=my.pack" "--daily-list" "--watch=3" "--window --daily"; do
    fresh
    # shellcheck disable=SC2086
    expect "$with_solver" $options
done
fresh
expect "$game"
expect "" --window
# After a plain start the solver is still missing: the pack's start builds it.
expect "$with_solver" --daily
expect "" --daily
expect "" --pack=my.pack
expect "" --window

if [ "$failures" -gt 0 ]; then
    echo "run_targets: $failures failure(s)" >&2
    exit 1
fi
echo "PASS: ./run builds the solver for --pack, --daily, --daily-list and --watch, on a fresh clone and after a plain start"
