#!/usr/bin/env bash
# Installs the missing Debian packages and defines the helpers that build the
# project. Sourced by ./run and ./test; idempotent and quick when nothing
# changed. The packages come from the lists named in package_lists (file
# names in the top folder, separated by spaces): by default only
# debian-packages.txt, what building and playing need.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

missing=()
for list in ${package_lists:-debian-packages.txt}; do
  while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done < "$top/$list"
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
# configure_tree DIR [cmake options...]: configures a build folder once.
configure_tree() {
  local dir="$1"; shift
  if [[ ! -f "$top/$dir/CMakeCache.txt" ]]; then
    cmake -S "$top" -B "$top/$dir" "$@" >/dev/null
  fi
}
# build_tree DIR [cmake options...]: configure once, then build everything
# in it incrementally.
build_tree() {
  configure_tree "$@"
  cmake --build "$top/$1" -j"$jobs"
}
