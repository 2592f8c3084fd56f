#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (FFmpeg's
# libraries for the video writer among them), and FreeType
# with the DejaVu fonts for the title generator that CI builds
# (-DQUILLROW_TITLE=ON), the console fonts platform/fonts/make_fonts.py
# reads, and clang with its libFuzzer and sanitizer runtimes for the fuzz
# targets (scripts/fuzz.sh). With --web, also what the browser edition needs
# (scripts/web.sh): emscripten, Chromium for its test, ffmpeg (its ffprobe
# reads the streams of the page's recorded video), node and npm, and
# Debian's source index, from which scripts/web-sources.sh takes the sources
# of zlib, libpng and libgd that the maker page compiles in. With
# --bench, what the player benchmarks use (bench/player/README.md): valgrind
# and xmp, a module player that serves only as a peer to time against.
# Idempotent, and quiet when nothing is missing. Run as root (or with sudo
# available).
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libx11-dev libxext-dev libpng-dev zlib1g-dev libcli11-dev libgd-dev libfreetype-dev fonts-dejavu-core
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev
  libgtest-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  console-setup-linux
  xvfb
)
if [ "${1:-}" = "--web" ]; then
  packages+=(emscripten chromium ffmpeg nodejs dpkg-dev)
  # Some machines bring node with its own npm; Debian's would clash with it.
  command -v npm >/dev/null || packages+=(npm)
fi
if [ "${1:-}" = "--bench" ]; then
  packages+=(valgrind xmp)
fi

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

# The maker page compiles the very libraries the native pack tool links, from
# their Debian sources, so both write the same files.
if [ "${1:-}" = "--web" ] && ! grep -rqs '^Types: deb-src' /etc/apt/sources.list.d/; then
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  $SUDO tee /etc/apt/sources.list.d/quillrow-sources.sources >/dev/null <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  $SUDO apt-get update -qq
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
