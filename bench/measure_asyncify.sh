#!/usr/bin/env bash
# bench/measure_asyncify.sh NATIVE_BUILD_DIR [OUT_DIR]
#
# What Asyncify costs the page: builds the browser version twice from the
# committed tree (git archive HEAD), as it is and linked without Asyncify,
# into OUT_DIR/asyncify and OUT_DIR/plain (default /tmp/tamafuri-asyncify),
# and compares the two .wasm and .js files (bytes, gzip -9, compile time in
# Node's V8). The plain build stands for the page a game driven by events
# would make: its two waiting kit calls do not sleep (kit_web_wait returns
# at once; kit_web_show paints at the next display refresh and then stops
# the game, as an event-driven game would return to the browser), so it
# runs up to its first frame and no further. Its first frame is measured
# with the same page marks as bench/measure_web.mjs:
#
#   node bench/measure_web.mjs OUT_DIR/plain/web 7   (stops with an error
#                                                    after the transfer sizes)
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
native="$(cd "${1:?native build folder}" && pwd)"
out="${2:-/tmp/tamafuri-asyncify}"
mkdir -p "$out"
for variant in asyncify plain; do
  src="$out/$variant-src"
  rm -rf "$src"
  mkdir -p "$src"
  git -C "$top" archive HEAD | tar -x -C "$src"
  if [[ $variant == plain ]]; then
    python3 - "$src" <<'EOF'
import pathlib, re, sys
src = pathlib.Path(sys.argv[1])
cmake = src / "platform/web/web.cmake"
text = cmake.read_text()
text, n = re.subn(r'^\s*"?-sASYNCIFY[^\n]*\n', "", text, flags=re.M)
assert n >= 1, "no Asyncify option found in web.cmake"
cmake.write_text(text)
js = src / "platform/web/kit_web.js"
text = js.read_text()
show = re.compile(r"  kit_web_show: function\(rgba\) \{\n    return Asyncify\.handleSleep\(function\(wakeUp\) \{\n"
                  r"(.*?)        wakeUp\(\);\n      \}\);\n    \}\);\n  \},", re.S)
text, n1 = show.subn(lambda m: "  kit_web_show: function(rgba) {\n" + m.group(1).replace("      ", "    ", 1) +
                     "    });\n    throw 'unwind';\n  },", text)
wait = re.compile(r"  kit_web_wait: function\(ms\) \{\n    return Asyncify\.handleSleep.*?\n    \}\);\n  \},", re.S)
text, n2 = wait.subn("  kit_web_wait: function(ms) {},", text)
assert n1 == 1 and n2 == 1 and "Asyncify" not in text.split("\n", 5)[-1], "kit_web.js changed: update this script"
js.write_text(text)
EOF
  fi
  "$src/tools/build_web.sh" "$native" "$out/$variant" >/dev/null 2>"$out/$variant.log" ||
    { cat "$out/$variant.log" >&2; exit 1; }
done
node --input-type=module - "$out/asyncify/web" "$out/plain/web" <<'EOF'
import fs from 'node:fs';
import zlib from 'node:zlib';
const median = xs => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const [a, b] = process.argv.slice(2);
for (const f of ['tamafuri.wasm', 'tamafuri.js']) {
  const x = fs.readFileSync(`${a}/${f}`), y = fs.readFileSync(`${b}/${f}`);
  const gx = zlib.gzipSync(x, {level: 9}).length, gy = zlib.gzipSync(y, {level: 9}).length;
  console.log(`${f}: with Asyncify ${x.length} bytes (${gx} gzipped), without ${y.length} (${gy}): ` +
              `${x.length - y.length} bytes, ${gx - gy} gzipped`);
}
const times = [[], []];
const bytes = [fs.readFileSync(`${a}/tamafuri.wasm`), fs.readFileSync(`${b}/tamafuri.wasm`)];
for (let i = 0; i < 40; i++)
  for (const k of [0, 1]) {
    const t0 = performance.now();
    await WebAssembly.compile(bytes[k]);
    times[k].push(performance.now() - t0);
  }
console.log(`WebAssembly.compile, median of 40: with Asyncify ${median(times[0]).toFixed(2)} ms, ` +
            `without ${median(times[1]).toFixed(2)} ms`);
EOF
