#!/usr/bin/env bash
# Installs what is missing, builds Tavrel and starts it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build/release"
# The package check asks dpkg about every package the build needs: skipped
# while neither the list nor the installed packages changed since it last
# passed, and the npm folders it fills are there.
checked="$build/.tavrel-deps-checked"
if [ ! -f "$checked" ] || [ "$here/scripts/install-deps.sh" -nt "$checked" ] || [ /var/lib/dpkg/status -nt "$checked" ] ||
  [ ! -d "$here/resources/scripts/node_modules" ] || [ ! -d "$here/resources/web/node_modules" ]; then
  mkdir -p "$build"
  checking=$(mktemp "$build/.tavrel-deps-checking.XXXXXX")
  "$here/scripts/install-deps.sh" || { status=$?; rm -f "$checking"; exit "$status"; }
  mv -f "$checking" "$checked"
fi
"$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_BUILD_TESTS=OFF -DTAVREL_BUILD_BENCH=OFF
# The library and import file types, for the file manager; the program offers
# its desktop entry (URL schemes included) itself at the first start.
mime="${XDG_DATA_HOME:-$HOME/.local/share}/mime"
# Refreshed only when they changed: the database update costs a tenth of a
# second at every start otherwise.
if ! cmp -s "$here/resources/desktop/tavrel-mime.xml" "$mime/packages/tavrel-mime.xml"; then
  mkdir -p "$mime/packages"
  cp "$here/resources/desktop/tavrel-mime.xml" "$mime/packages/tavrel-mime.xml"
  if command -v update-mime-database >/dev/null 2>&1; then
    update-mime-database "$mime" >/dev/null 2>&1 || true
  fi
fi
exec "$build/src/app/tavrel" "$@"
