#!/usr/bin/env bash
# fuzz.sh [--build-only]: builds the libFuzzer targets with clang, ASan,
# LeakSanitizer and UBSan, then, for each target fuzz/<area>/fuzz_<name>:
#  1. replays its corpus fuzz/<area>/corpus/<name> (every input once: the
#     regressions; a crash or leak here is a fault that was found before);
#  2. fuzzes from a fixed seed (TAVREL_FUZZ_SEED, default 1) for a bounded
#     time (TAVREL_FUZZ_SECONDS, default 30), starting from that corpus.
# Both are the same for every submission, so a failure comes from what it
# changed. Fuzzing at random for longer is scripts/fuzz-explore.sh.
# Targets run side by side, TAVREL_FUZZ_JOBS at a time (default: the
# processors, at most 8), each on one processor. A target's own libFuzzer
# flags (such as a larger -max_len for readers of whole files) sit in
# fuzz/<area>/<name>.options.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir="$here/build/fuzz"
seconds=${TAVREL_FUZZ_SECONDS:-30}
seed=${TAVREL_FUZZ_SEED:-1}
jobs=${TAVREL_FUZZ_JOBS:-$(( $(getconf _NPROCESSORS_ONLN) < 8 ? $(getconf _NPROCESSORS_ONLN) : 8 ))}
TAVREL_BUILD_TARGET=tavrel_fuzzers CC=clang CXX=clang++ "$here/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
  -DTAVREL_SANITIZE=ON -DTAVREL_BUILD_FUZZ=ON -DTAVREL_BUILD_TESTS=OFF -DTAVREL_BUILD_BENCH=OFF
[ "${1:-}" = "--build-only" ] && exit 0

# Leaks count as faults; what system libraries keep for the whole process
# is named in the suppressions, with the reason.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$here/.ci/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The readers log as the application does; their lines stay in the build folder.
export XDG_STATE_HOME="$dir/state"
shopt -s nullglob
mkdir -p "$dir/artifacts" "$dir/results"
rm -f "$dir/results"/*

# One target: its corpus replayed, then fuzzed from the seed. Writes its
# verdict to results/<name> and its output to <name>.log.
run_target() {
  local bin=$1 name area corpus log work
  name=$(basename "$bin")
  area=$(basename "$(dirname "$bin")")
  corpus="$here/fuzz/$area/corpus/${name#fuzz_}"
  log="$dir/$name.log"
  # Crash inputs land here; scripts/fuzz-explore.sh says how one joins the corpus.
  local limits=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="$dir/artifacts/$name-")
  if [ -f "$here/fuzz/$area/${name#fuzz_}.options" ]; then
    read -r -a extra <"$here/fuzz/$area/${name#fuzz_}.options"
    limits+=("${extra[@]}")
  fi
  if [ ! -d "$corpus" ] || [ -z "$(ls -A "$corpus")" ]; then
    echo "fuzz: $name has no corpus in ${corpus#"$here"/}; give it at least one valid input" >"$dir/results/$name"
    return
  fi
  if ! "$bin" "${limits[@]}" -runs=0 "$corpus" >"$log" 2>&1; then
    echo "fuzz: $name FAILED on its corpus (a regression)" >"$dir/results/$name"
    return
  fi
  # A copy, so that what the run adds never changes the checked-in corpus.
  work=$(mktemp -d)
  cp -r "$corpus"/. "$work"/
  if ! "$bin" "${limits[@]}" -seed="$seed" -max_total_time="$seconds" "$work" >>"$log" 2>&1; then
    echo "fuzz: $name FAILED from seed $seed" >"$dir/results/$name"
  else
    echo "ok" >"$dir/results/$name"
  fi
  rm -rf "$work"
}

targets=()
for bin in "$dir"/fuzz/*/fuzz_*; do
  [ -f "$bin" ] && [ -x "$bin" ] && targets+=("$bin")
done
echo "fuzz: ${#targets[@]} targets, $jobs at a time, each replays its corpus and then runs ${seconds}s from seed $seed"
running=0
for bin in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$bin" &
  running=$((running + 1))
done
wait

status=0
for bin in "${targets[@]}"; do
  name=$(basename "$bin")
  verdict=$(cat "$dir/results/$name" 2>/dev/null || echo "fuzz: $name left no verdict")
  if [ "$verdict" = "ok" ]; then
    echo "fuzz: $name ok"
  else
    echo "$verdict"
    [ -f "$dir/$name.log" ] && tail -50 "$dir/$name.log"
    status=1
  fi
done
exit $status
