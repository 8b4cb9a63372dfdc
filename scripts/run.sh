#!/usr/bin/env bash
# Installs what is missing, builds Tavrel and starts it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$here/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_BUILD_TESTS=OFF -DTAVREL_BUILD_BENCH=OFF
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
exec "$here/build/release/src/app/tavrel" "$@"
