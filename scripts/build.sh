#!/usr/bin/env bash
# build.sh <build-dir> [cmake options...]: configures (once) and builds
# everything, or only $TAVREL_BUILD_TARGET when that is set.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
cmake -S "$here" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" --parallel "$(getconf _NPROCESSORS_ONLN)" ${TAVREL_BUILD_TARGET:+--target "$TAVREL_BUILD_TARGET"}
