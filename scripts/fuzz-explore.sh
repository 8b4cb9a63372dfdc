#!/usr/bin/env bash
# fuzz-explore.sh [target...]: fuzzes at random (a new seed each run) for
# longer than CI does, TAVREL_FUZZ_SECONDS per target (default 600), every
# target or only those named (e.g. fuzz_pdf_document), with the flags of
# fuzz/<area>/<name>.options as CI uses them. Not part of CI: what
# it finds depends on luck, and a submission must fail only for what it changed.
#
# Each find joins the corpus, so that CI replays it from then on:
#  1. the run keeps the crashing input in build/fuzz-explore/artifacts/ and
#     prints the command that copies it into fuzz/<area>/corpus/<name>/;
#  2. copy it there under a name that says what it caught (the command below
#     uses crash-<hash>; rename it as you like);
#  3. fix the fault; scripts/fuzz.sh replays the corpus first, so the input is
#     a regression test from then on: it fails before the fix, passes after.
# Inputs that only add coverage stay in the working folder; merge the good
# ones with `fuzz_<name> -merge=1 fuzz/<area>/corpus/<name> <folder>`.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/fuzz.sh" --build-only
dir="$here/build/fuzz"
out="$here/build/fuzz-explore"
seconds=${TAVREL_FUZZ_SECONDS:-600}
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$here/.ci/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The readers log as the application does; their lines stay in the build folder.
export XDG_STATE_HOME="$out/state"
shopt -s nullglob
mkdir -p "$out/artifacts"
status=0
for bin in "$dir"/fuzz/*/fuzz_*; do
  [ -f "$bin" ] && [ -x "$bin" ] || continue
  name=$(basename "$bin")
  area=$(basename "$(dirname "$bin")")
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then
    continue
  fi
  corpus="$here/fuzz/$area/corpus/${name#fuzz_}"
  extra=()
  [ -f "$here/fuzz/$area/${name#fuzz_}.options" ] && read -r -a extra <"$here/fuzz/$area/${name#fuzz_}.options"
  work="$out/work/$name"
  mkdir -p "$work"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "fuzz-explore: $name for ${seconds}s (inputs kept in ${work#"$here"/})"
  before=$(find "$out/artifacts" -name "$name-*" | sort)
  if ! "$bin" -seed=0 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$out/artifacts/$name-" "${extra[@]}" "$work" >"$out/$name.log" 2>&1; then
    status=1
    tail -50 "$out/$name.log"
  fi
  for found in $(comm -13 <(echo "$before") <(find "$out/artifacts" -name "$name-*" | sort)); do
    kind=$(basename "$found"); kind=${kind#"$name-"}
    echo "fuzz-explore: $name found ${found#"$here"/}; to make it a regression test:"
    echo "  cp '$found' '${corpus#"$here"/}/$kind'"
  done
done
exit $status
