#!/usr/bin/env bash
# Builds the browser edition into build-web/site/: installs emscripten and
# Chromium when missing, builds the native pack tool and the default pack,
# then the page with the pack beside it, the maker page with the pack tool
# compiled for it, and the default pack as one file (quillrow-2.html).
#   scripts/web.sh             build
#   scripts/web.sh --serve     build and serve it on http://127.0.0.1:8000/
#   scripts/web.sh --test      build and run its tests (the node build's tour
#                              against the native program, the page in Chromium)
#   scripts/web.sh --ci        as --test, but a machine where emscripten cannot
#                              be installed skips them with a line that says so
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}
port=${2:-8000}

if ! scripts/install-deps.sh --web; then
  if [ "$mode" = "--ci" ] && ! command -v emcc >/dev/null; then
    echo "web: SKIPPED: emscripten cannot be installed on this machine"
    exit 0
  fi
  exit 1
fi
# Debian's emcc runs its JavaScript tools with node and finds their modules
# there, whichever node comes first on the PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# The native pack tool, the pack, and the program the tests compare with.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target quillrow-pack default_pack quillrow

# The maker page's parts from elsewhere: the Debian sources of the libraries
# its pack tool compiles in, and fflate for its zips, from the npm registry.
scripts/web-sources.sh build-web/sources
# The versions are pinned in host/web/npm's lock file.
fflate=build-web/npm/node_modules/fflate/umd/index.js
if [ ! -f "$fflate" ] || ! cmp -s host/web/npm/package-lock.json build-web/npm/package-lock.json; then
  mkdir -p build-web/npm && cp host/web/npm/package.json host/web/npm/package-lock.json build-web/npm/
  (cd build-web/npm && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi

emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
  -DQUILLROW_PACK_DIR="$PWD/build/pack" -DQUILLROW_NATIVE_DIR="$PWD/build" \
  -DQUILLROW_WEB_SOURCES="$PWD/build-web/sources" -DQUILLROW_FFLATE_JS="$PWD/$fflate" >/dev/null
cmake --build build-web -j"$(nproc)"
# The default pack as one file, the way an author publishes a disk.
build/quillrow-pack publish build/pack build-web/site/quillrow-2.html \
  --page build-web/site/quillrow-disk.html >/dev/null
echo "web: build-web/site/quillrow-2.html, the default pack as one file ($(stat -c %s build-web/site/quillrow-2.html) bytes)"

case "$mode" in
  --serve)
    echo "Serving build-web/site on http://127.0.0.1:$port/ (Ctrl+C stops)"
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site
    ;;
  --test | --ci)
    ctest --test-dir build-web --output-on-failure
    ;;
esac
