#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and FreeType
# with the DejaVu fonts for the title generator that CI builds
# (-DQUILLROW_TITLE=ON), and the console fonts platform/fonts/make_fonts.py
# reads. Idempotent, and quiet when nothing is missing. Run as
# root (or with sudo available).
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libpng-dev libcli11-dev libgd-dev libfreetype-dev fonts-dejavu-core
  libgtest-dev googletest libbenchmark-dev
  console-setup-linux
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
