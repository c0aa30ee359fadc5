#!/usr/bin/env bash
# tests/web/run.sh CASE SOURCE_DIR NATIVE_BUILD_DIR
#
# CASE "build" builds the page (tools/build_web.sh into SOURCE_DIR/build-web);
# any other case runs tests/web/web_test.mjs CASE against it in headless
# Chromium. Exit status 77 ("skipped", one line says why) when what the
# browser tests need is not installed.
set -euo pipefail
case_="$1" top="$2" build="$3"
missing=()
command -v em++ >/dev/null || missing+=(emscripten)
command -v chromium >/dev/null || missing+=(chromium)
command -v node >/dev/null || missing+=(nodejs)
if ((${#missing[@]})); then
  echo "skipped: ${missing[*]} not installed (./test installs what the browser tests need)"
  exit 77
fi
if [[ "$case_" == build ]]; then
  exec "$top/tools/build_web.sh" "$build" "$top/build-web"
fi
if [[ ! -d "$top/tests/web/node_modules/puppeteer-core" ]]; then
  echo "skipped: puppeteer-core is not installed (npm ci --prefix tests/web; ./test does it)"
  exit 77
fi
if [[ ! -f "$top/build-web/web/tamafuri.wasm" ]]; then
  echo "the page is not built: run the web_build test (or tools/build_web.sh $build) first"
  exit 1
fi
out="$build/web-tests/$case_"
rm -rf "$out"
mkdir -p "$out"
exec node "$top/tests/web/web_test.mjs" "$case_" "$top/build-web/web" "$build/tests/web/web_reference" "$out"
