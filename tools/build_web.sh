#!/usr/bin/env bash
# tools/build_web.sh NATIVE_BUILD_DIR [WEB_BUILD_DIR]
#
# Builds the browser version with Debian's Emscripten into WEB_BUILD_DIR
# (default build-web/ beside this script's folder); the static folder to
# serve is WEB_BUILD_DIR/web. The glyph table and the default sounds are
# made by the native build's make_glyphs and make_sounds (and the icons by
# its make_icon), which this builds
# first in NATIVE_BUILD_DIR (configured already). Exit status 77, after one
# line on standard error, when Emscripten is not installed.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
native="$(cd "${1:?native build folder}" && pwd)"
web="${2:-$top/build-web}"
if ! command -v emcmake >/dev/null || ! command -v em++ >/dev/null; then
  echo "build_web: Emscripten is not installed (apt-get install emscripten): no browser build" >&2
  exit 77
fi
# Emscripten's tools run on Node.js and find the parser they need (acorn)
# among Debian's Node.js modules.
acorn_dir="$(dpkg -L node-acorn 2>/dev/null | grep -m1 '/acorn/package.json$' || true)"
if [[ -n "$acorn_dir" ]]; then
  export NODE_PATH="$(dirname "$(dirname "$acorn_dir")")${NODE_PATH:+:$NODE_PATH}"
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake --build "$native" -j"$jobs" --target make_glyphs make_sounds make_icon >&2
if [[ ! -f "$web/CMakeCache.txt" ]] || ! grep -q '^TAMAFURI_MAKE_ICON:' "$web/CMakeCache.txt"; then
  emcmake cmake -S "$top" -B "$web" -DCMAKE_BUILD_TYPE=Release \
    -DTAMAFURI_MAKE_GLYPHS="$native/make_glyphs" -DTAMAFURI_MAKE_SOUNDS="$native/make_sounds" \
    -DTAMAFURI_MAKE_ICON="$native/make_icon" >&2
fi
cmake --build "$web" -j"$jobs" --target web >&2
