#!/usr/bin/env bash
# build.sh <build-dir> [cmake options...]: configures (once per set of options) and builds
# everything, or only $TAVREL_BUILD_TARGET when that is set.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
options="$here $*"
built="$dir/.tavrel-built"
# Nothing to do when no file of the tree (nor an installed package, whose
# headers and libraries the build uses) is newer than the last build that
# passed for the same options and target: starting CMake and Ninja only to
# find that out costs a tenth of a second at every start of the program.
if [ -f "$built" ] && [ -f "$dir/build.ninja" ] && [ "$(cat "$built")" = "$options|${TAVREL_BUILD_TARGET:-}" ] &&
  [ ! /var/lib/dpkg/status -nt "$built" ]; then
  dir_abs=$(cd "$dir" && pwd)
  newer=$(find "$here" \( -path "$here/.git" -o -path "$here/build" -o -path "$dir_abs" -o -name node_modules \) -prune \
    -o -newer "$built" -print -quit)
  [ -z "$newer" ] && exit 0
fi
rm -f "$built"
# A configured folder is not configured again for the same options: the
# build itself reconfigures when a CMake file or a globbed folder changed.
if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$dir/.tavrel-configured" 2>/dev/null)" != "$options" ]; then
  rm -f "$dir/.tavrel-configured"
  cmake -S "$here" -B "$dir" -G Ninja "$@" >/dev/null
  printf '%s' "$options" >"$dir/.tavrel-configured"
fi
# Marked before the build starts, so that a file changed while it runs is
# newer than the mark and is built next time.
started=$(mktemp "$dir/.tavrel-building.XXXXXX")
printf '%s' "$options|${TAVREL_BUILD_TARGET:-}" >"$started"
if cmake --build "$dir" --parallel "$(getconf _NPROCESSORS_ONLN)" ${TAVREL_BUILD_TARGET:+--target "$TAVREL_BUILD_TARGET"}; then
  mv -f "$started" "$built"
else
  status=$?
  rm -f "$started"
  exit "$status"
fi
