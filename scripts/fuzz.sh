#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan and runs each one for
# a bounded time (TAVREL_FUZZ_SECONDS, default 30) on its seed corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir="$here/build/fuzz"
seconds=${TAVREL_FUZZ_SECONDS:-30}
TAVREL_BUILD_TARGET=tavrel_fuzzers CC=clang CXX=clang++ "$here/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVREL_SANITIZE=ON -DTAVREL_BUILD_FUZZ=ON -DTAVREL_BUILD_TESTS=OFF -DTAVREL_BUILD_BENCH=OFF
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
shopt -s nullglob
status=0
for bin in "$dir"/fuzz/*/fuzz_*; do
  [ -f "$bin" ] && [ -x "$bin" ] || continue
  name=$(basename "$bin")
  area=$(basename "$(dirname "$bin")")
  seeds="$here/fuzz/$area/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
  echo "fuzz: $name for ${seconds}s"
  if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
       "$work" >"$dir/$name.log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -50 "$dir/$name.log"; status=1
  fi
  rm -rf "$work"
done
exit $status
