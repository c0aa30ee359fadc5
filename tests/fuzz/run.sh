#!/usr/bin/env bash
# Runs every fuzzer of a fuzz build for a bounded time from its committed
# corpus: tests/fuzz/run.sh BUILD_DIR [SECONDS]. New inputs go to a temporary
# folder, so the committed corpus stays as it is.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
seconds="${2:-20}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
for fuzzer in "$build"/tests/fuzz/fuzz_*; do
  [[ -x "$fuzzer" ]] || continue
  name="$(basename "$fuzzer")"
  name="${name#fuzz_}"
  mkdir -p "$work/$name"
  echo "fuzzing $name for ${seconds}s"
  if ! (cd "$work" && "$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
          -print_final_stats=1 "$work/$name" "$here/corpus/$name" > "$work/$name.log" 2>&1); then
    tail -n 40 "$work/$name.log"
    echo "fuzzer $name FAILED"
    status=1
  else
    grep -E 'stat::number_of_executed_units|Done' "$work/$name.log" | tail -n 2 || true
  fi
done
exit $status
