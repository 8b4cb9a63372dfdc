#!/usr/bin/env bash
# fuzz.sh [--build-only]: builds the libFuzzer targets with clang, ASan and
# UBSan, then, for each target fuzz/<area>/fuzz_<name>:
#  1. replays its corpus fuzz/<area>/corpus/<name> (every input once: the
#     regressions; a crash here is a fault that was found before);
#  2. fuzzes from a fixed seed (TAVREL_FUZZ_SEED, default 1) for a bounded
#     time (TAVREL_FUZZ_SECONDS, default 30), starting from that corpus.
# Both are the same for every submission, so a failure comes from what it
# changed. Fuzzing at random for longer is scripts/fuzz-explore.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir="$here/build/fuzz"
seconds=${TAVREL_FUZZ_SECONDS:-30}
seed=${TAVREL_FUZZ_SEED:-1}
TAVREL_BUILD_TARGET=tavrel_fuzzers CC=clang CXX=clang++ "$here/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVREL_SANITIZE=ON -DTAVREL_BUILD_FUZZ=ON -DTAVREL_BUILD_TESTS=OFF -DTAVREL_BUILD_BENCH=OFF
[ "${1:-}" = "--build-only" ] && exit 0

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
shopt -s nullglob
status=0
mkdir -p "$dir/artifacts"
for bin in "$dir"/fuzz/*/fuzz_*; do
  [ -f "$bin" ] && [ -x "$bin" ] || continue
  name=$(basename "$bin")
  area=$(basename "$(dirname "$bin")")
  corpus="$here/fuzz/$area/corpus/${name#fuzz_}"
  log="$dir/$name.log"
  # Crash inputs land here; scripts/fuzz-explore.sh says how one joins the corpus.
  limits=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="$dir/artifacts/$name-")
  if [ ! -d "$corpus" ] || [ -z "$(ls -A "$corpus")" ]; then
    echo "fuzz: $name has no corpus in ${corpus#"$here"/}; give it at least one valid input"
    status=1
    continue
  fi
  echo "fuzz: $name replays $(find "$corpus" -type f | wc -l) corpus inputs"
  if ! "$bin" "${limits[@]}" -runs=0 "$corpus" >"$log" 2>&1; then
    echo "fuzz: $name FAILED on its corpus (a regression)"; tail -50 "$log"; status=1
    continue
  fi
  # A copy, so that what the run adds never changes the checked-in corpus.
  work=$(mktemp -d)
  cp -r "$corpus"/. "$work"/
  echo "fuzz: $name from seed $seed for ${seconds}s"
  if ! "$bin" "${limits[@]}" -seed="$seed" -max_total_time="$seconds" "$work" >>"$log" 2>&1; then
    echo "fuzz: $name FAILED from seed $seed"; tail -50 "$log"; status=1
  fi
  rm -rf "$work"
done
exit $status
