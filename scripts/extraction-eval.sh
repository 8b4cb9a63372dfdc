#!/usr/bin/env bash
# Measures how well the program reads documents that no test or fixture has
# seen, on the road a user's documents take: makes COUNT of them from SEED
# (invoices in six layouts and many faces, till receipts, statements of
# account), each as a text PDF and as a scan (mostly image PDFs: grey or
# colour JPEG or bilevel, 200 to 300 dpi; some JPEG pictures), and each
# invoice as an e-invoice (a PDF/A-3 carrying its XML, or bare CII or UBL);
# imports them into a library made by the create panel's writer of a new
# library, through the started program (`tavrel import --type path`), reads
# the library back with `tavrel export` and prints, per kind of document and
# per field, how many came out as the document states them, with a line per
# miss. A tax of 0, which the import stores as none, counts as right only
# where the document's gross was read.
#
#   scripts/extraction-eval.sh [COUNT] [SEED] [BUILD_DIR]
#
# COUNT defaults to 40, SEED to the current time (printed, to repeat a run),
# BUILD_DIR to build/test (configured as scripts/test.sh does); the tests of
# the started program read the held-out folder as their sample corpus. It is
# a measurement, not a test: misses do not fail it.
set -euo pipefail

count=${1:-40}
seed=${2:-$(date +%s)}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${3:-$here/build/test}
out=$(mkdir -p "$build" && cd "$build" && pwd)/heldout-$seed

echo "held-out invoices: $count, seed $seed, in $out"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" -G Ninja -DTAVREL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --parallel "${JOBS:-3}" --target extraction_heldout appui_tests tavrel >/dev/null
rm -rf "$out"
"$build/bench/extraction/extraction_heldout" "$out" "$count" "$seed"

export QT_QPA_PLATFORM=offscreen OMP_THREAD_LIMIT=1 TAVREL_FIXTURES_DIR=$out
# As scripts/test.sh runs the tests, for a build with the sanitizers.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$here/.ci/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
log=$out/run.log
"$build/tests/appui/appui_tests" --gtest_filter='Corpora/CorpusThroughTheProgram.*' >"$log" 2>&1 || true
grep -E '^  miss ' "$log" || true
# "scanned through the program: date=38/40 gross=…" -> shares in per cent.
grep -E 'through the program:' "$log" | while read -r line; do
    printf '%s\n' "$line"
    printf '%s\n' "$line" | tr ' ' '\n' | awk -F'[=/]' 'NF == 3 { printf "    %-8s %5.1f %%\n", $1, 100 * $2 / $3 }'
done
