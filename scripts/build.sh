#!/usr/bin/env bash
# build.sh <build-dir> [cmake options...]: configures (once per set of options) and builds
# everything, or only $TAVREL_BUILD_TARGET when that is set.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
# A configured folder is not configured again for the same options: the
# build itself reconfigures when a CMake file or a globbed folder changed.
options="$here $*"
if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$dir/.tavrel-configured" 2>/dev/null)" != "$options" ]; then
  rm -f "$dir/.tavrel-configured"
  cmake -S "$here" -B "$dir" -G Ninja "$@" >/dev/null
  printf '%s' "$options" >"$dir/.tavrel-configured"
fi
cmake --build "$dir" --parallel "$(getconf _NPROCESSORS_ONLN)" ${TAVREL_BUILD_TARGET:+--target "$TAVREL_BUILD_TARGET"}
