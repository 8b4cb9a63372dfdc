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
# The build checks every include against the link graph before it compiles
# (cmake/TavrelCheckIncludes.cmake) and stops on the first layering fault.
"$here/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Debug -DTAVREL_SANITIZE=ON -DTAVREL_WERROR=ON -DTAVREL_BUILD_BENCH=ON
# The optimiser sees what a debug build does not (a local that MuPDF's
# longjmp may leave stale, a read of an uninitialised value): an optimised
# build with warnings as errors too, built only, its tests not run.
"$here/scripts/build.sh" "$here/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_WERROR=ON -DTAVREL_BUILD_BENCH=ON
# Fuzz targets first, so ctest's summary is the last word: each replays its
# corpus, then fuzzes from a fixed seed for a bounded time.
"$here/scripts/fuzz.sh"
cd "$dir"
ctest --output-on-failure --parallel "$(getconf _NPROCESSORS_ONLN)" --timeout 600
