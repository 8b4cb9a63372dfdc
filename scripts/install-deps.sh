#!/usr/bin/env bash
# Installs the Debian packages Tavrel builds against, skipping those already
# present. Safe to run again and again.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-webchannel-dev qt6-webengine-dev
  # Qt's own texts (its dialogs and buttons) in the user's language.
  qt6-translations-l10n
  # Readers of the pictures the import offers beyond PNG and JPEG (TIFF, as
  # scanners write it, WebP and the like).
  qt6-image-formats-plugins
  libmupdf-dev libmujs-dev libgumbo-dev libopenjp2-7-dev libjbig2dec0-dev libjpeg-dev libqpdf-dev
  libfreetype-dev libharfbuzz-dev zlib1g-dev
  libjavascriptcoregtk-4.1-dev
  libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-eng tesseract-ocr-deu
  libxlsxwriter-dev libminizip-dev libgmime-3.0-dev libcpp-httplib-dev
  libssl-dev libsqlite3-dev sqlite3 libsane-dev sane-utils libplist-dev libplist++-dev
  libmagic-dev shared-mime-info fonts-dejavu-core mupdf-tools poppler-utils
  # Password strength estimates for new sealed libraries.
  libzxcvbn-dev
  icc-profiles-free
  # A second start hands its items to the first over the session bus; the
  # tests that start the application run a session bus of their own.
  dbus-daemon
  # A desktop face whose digits differ in width, for the test of the kit's
  # tabular digits.
  fonts-cantarell
  # Office and typewriter faces of the documents the extraction evaluation
  # makes (scripts/extraction-eval.sh).
  fonts-urw-base35
  # Outside readers in the payment tests: a banking program reads the SEPA
  # files back, zbarimg decodes the payment codes, xmllint checks the XML.
  aqbanking-tools zbar-tools libxml2-utils
  # Banking applications are found as the handlers of their URL schemes.
  xdg-utils
  # Outside readers of the export's files: the workbook opened by
  # LibreOffice (about 200 MB), the PDFs checked by qpdf.
  libreoffice-calc-nogui qpdf
  # The browser the web application's tests drive (no browser download).
  chromium
  # The window tests show the started program on an X display of its own,
  # with a window manager, and move, size and click as a user does; they
  # grab its windows as the screen shows them.
  xvfb openbox xdotool x11-apps imagemagick
)
# Node.js is needed only to bundle the scripts; keep a newer one if present.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

# The recognition scripts and the web application are built from pinned npm
# packages; fetch them once so that later builds work offline.
install_scripts() {
  local here folder
  here=$(cd "$(dirname "$0")/.." && pwd)
  for folder in resources/scripts resources/web; do
    if [ -f "$here/$folder/package-lock.json" ] && [ ! -d "$here/$folder/node_modules" ]; then
      npm ci --prefix "$here/$folder" --no-audit --no-fund
    fi
  done
}

# One query for the whole list: a query per package made this the slowest
# part of a start when nothing was missing. dpkg-query fails when it has
# never heard of a package, as on a fresh machine; what it printed still
# names the installed ones.
installed=" $({ dpkg-query -W -f='${Package}:${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true; } |
  awk -F: '$2 ~ /^ii/ { printf "%s ", $1 }')"
missing=()
for p in "${packages[@]}"; do
  if [[ "$installed" != *" $p "* ]]; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then install_scripts; exit 0; fi

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "install-deps: missing packages: ${missing[*]}" >&2
  echo "install-deps: run this script as root, or install sudo, to install them." >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
install_scripts
