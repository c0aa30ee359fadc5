#!/usr/bin/env bash
# The set-up that ./run and ./test source installs what is missing from its
# package lists and nothing else: on a machine with only the play packages,
# ./run asks apt-get for nothing. tools/setup.sh runs for real, with
# dpkg-query, apt-get, sudo and id replaced by stand-ins first on the PATH
# that report a chosen set of installed packages and record what apt-get and
# sudo are asked to do.
#
#   setup_packages.sh <source dir>
set -uo pipefail
src=$(readlink -f "$1")
tmp=$(mktemp -d /tmp/tamafuri-setup.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

packages_of() { grep -v -e '^#' -e '^[[:space:]]*$' "$src/$1"; }
play=$(packages_of debian-packages.txt)
tests=$(packages_of debian-packages-test.txt)
[ -n "$play" ] && [ -n "$tests" ] || { echo "FAIL: empty package list" >&2; exit 1; }
for p in $tests; do
    grep -qx "$p" <<<"$play" && fail "$p is in both lists: ./run would install a test package"
done

fake="$tmp/bin"
mkdir -p "$fake"
cat >"$fake/dpkg-query" <<'FAKE'
#!/bin/sh
# dpkg-query -W -f=FORMAT PACKAGE
for last; do :; done
if grep -qx "$last" "$FAKE_STATE/installed"; then
    printf 'install ok installed'
    exit 0
fi
echo "dpkg-query: no packages found matching $last" >&2
exit 1
FAKE
cat >"$fake/apt-get" <<'FAKE'
#!/bin/sh
echo "$*" >>"$FAKE_STATE/apt-get.log"
FAKE
cat >"$fake/sudo" <<'FAKE'
#!/bin/sh
echo "$1" >>"$FAKE_STATE/sudo.log"
exec "$@"
FAKE
cat >"$fake/id" <<'FAKE'
#!/bin/sh
echo "$FAKE_UID"
FAKE
chmod +x "$fake"/*

# run_setup NAME UID LISTS INSTALLED: sources the real tools/setup.sh with the
# lists named in LISTS ("" for the default) on a machine where the packages
# of INSTALLED are installed. Leaves the logs in $tmp/NAME.
run_setup() {
    local name=$1 uid=$2 lists=$3 installed=$4
    local state="$tmp/$name"
    mkdir -p "$state"
    printf '%s\n' $installed >"$state/installed"
    : >"$state/apt-get.log"
    : >"$state/sudo.log"
    if ! (cd "$tmp" && env PATH="$fake:$PATH" FAKE_STATE="$state" FAKE_UID="$uid" package_lists="$lists" \
            bash -c 'if [ -z "$package_lists" ]; then unset package_lists; fi; source "$1/tools/setup.sh"' \
            setup "$src") >"$state/out" 2>&1; then
        fail "$name: tools/setup.sh failed: $(tail -n 3 "$state/out")"
    fi
}

# The packages apt-get was asked to install, one a line, sorted.
installed_by() {
    sed -n 's/.*install -y -qq --no-install-recommends //p' "$tmp/$1/apt-get.log" | tr ' ' '\n' | sed '/^$/d' | sort
}
sorted() { printf '%s\n' $1 | sed '/^$/d' | sort; }

all_but_cmake=$(grep -vx cmake <<<"$play")
# name | uid | lists | installed before | expected to be installed
while IFS='|' read -r name uid lists installed expected; do
    [ -z "$name" ] && continue
    run_setup "$name" "$uid" "$lists" "$(eval echo "$installed")"
    want=$(sorted "$(eval echo "$expected")")
    got=$(installed_by "$name")
    [ "$got" = "$want" ] || fail "$name: apt-get installed [$(echo $got)], expected [$(echo $want)]"
    if [ -z "$want" ] && [ -s "$tmp/$name/apt-get.log" ]; then
        fail "$name: apt-get was run: $(cat "$tmp/$name/apt-get.log")"
    fi
    if [ "$uid" != 0 ] && [ -n "$want" ]; then
        grep -qx apt-get "$tmp/$name/sudo.log" || fail "$name: apt-get did not run through sudo"
    fi
    if [ "$uid" = 0 ] && [ -s "$tmp/$name/sudo.log" ]; then
        fail "$name: sudo was used as root"
    fi
done <<'CASES'
run_play_only_machine|0||$play|
run_play_only_machine_user|1000||$play|
run_nothing_installed|0||$tests|$play
run_one_play_package_missing|0|debian-packages.txt|$all_but_cmake|cmake
test_play_only_machine|0|debian-packages.txt debian-packages-test.txt|$play|$tests
test_play_only_machine_user|1000|debian-packages.txt debian-packages-test.txt|$play|$tests
test_everything_installed|0|debian-packages.txt debian-packages-test.txt|$play $tests|
CASES

[ "$failures" = 0 ] || exit 1
echo "setup_packages: ok"
