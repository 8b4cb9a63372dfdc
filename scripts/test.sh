#!/usr/bin/env bash
# Installs what is missing, builds Tavrel with AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors, and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# Text recognition runs one engine per thread; its own thread pool must stay
# at one thread, and that is read only from the environment at start.
# (nproc obeys this variable too, so job counts come from getconf.)
export OMP_THREAD_LIMIT=1
"$here/scripts/install-deps.sh"
dir="$here/build/test"
# Set before building too: test discovery runs the instrumented binaries.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$here/.ci/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The optimiser sees what a debug build does not (a local that MuPDF's
# longjmp may leave stale, a read of an uninitialised value): an optimised
# build with warnings as errors too, built only, its tests not run. Built
# first and without debug information, and removed once it built: three
# trees of every test binary with full debug information do not fit on
# every machine's disk.
check="$here/build/check"
"$here/scripts/build.sh" "$check" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" -DTAVREL_WERROR=ON -DTAVREL_BUILD_BENCH=ON
rm -rf "$check"
# The build checks every include against the link graph before it compiles
# (cmake/TavrelCheckIncludes.cmake) and stops on the first layering fault.
# Line tables are all a sanitizer's report needs of the debug information,
# and a fraction of its size.
"$here/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
  -DTAVREL_SANITIZE=ON -DTAVREL_WERROR=ON -DTAVREL_BUILD_BENCH=ON
# Fuzz targets first, so ctest's summary is the last word: each replays its
# corpus, then fuzzes from a fixed seed for a bounded time.
"$here/scripts/fuzz.sh"
cd "$dir"

# Each skipped test with the reason it gave (GoogleTest prints it under a
# "file:line: Skipped" line), read from ctest's JUnit file; ctest itself shows
# the reasons only under -V.
skipped_tests() {
  awk '
    function unescape(s) {
      gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
      gsub(/&amp;/, "\\&", s)
      return s
    }
    /<testcase / {
      name = ""; if (match($0, /name="[^"]*"/)) name = substr($0, RSTART + 6, RLENGTH - 7)
      skipped = index($0, "status=\"notrun\"") || index($0, "status=\"disabled\"")
      reason = ""; attr = ""; inReason = 0
      next
    }
    skipped && /<skipped message="/ { if (match($0, /message="[^"]*"/)) attr = substr($0, RSTART + 9, RLENGTH - 10) }
    skipped && inReason {
      if (index($0, "[  SKIPPED ]") == 1) inReason = 0
      else reason = reason (reason == "" ? "" : " ") $0
    }
    skipped && /: Skipped$/ { inReason = 1 }
    /<\/testcase>/ {
      if (skipped) {
        if (reason == "") reason = (attr == "SKIP_REGULAR_EXPRESSION_MATCHED" || attr == "") ? "(no reason given)" : attr
        lines[++count] = "  " unescape(name) ": " unescape(reason)
      }
      skipped = 0
    }
    END {
      if (count == 0) exit
      print "Skipped tests (" count "):"
      for (i = 1; i <= count; ++i) print lines[i]
      print ""
    }' "$1"
}

# CI reads the outcome from ctest's closing lines, so they stay last: the
# summary from "N% tests passed" on is held back while the run streams, and
# printed after the list of skipped tests.
junit="$dir/Testing/ctest-junit.xml"
summary="$dir/Testing/ctest-summary.txt"
mkdir -p "$dir/Testing"
rm -f "$junit"
set +e
# Output of passing (and so of skipped) tests is kept whole in the JUnit
# file, so a skip reason after a long output is not cut off.
ctest --output-on-failure --parallel "$(getconf _NPROCESSORS_ONLN)" --timeout 600 \
  --test-output-size-passed 1048576 --output-junit "$junit" 2>&1 |
  awk -v summary="$summary" 'BEGIN { printf "" > summary } /^[0-9]+% tests passed/ { held = 1 } held { print > summary; next } { print; fflush() }'
status=${PIPESTATUS[0]}
set -e
if [ -f "$junit" ]; then skipped_tests "$junit"; fi
cat "$summary"
exit "$status"
