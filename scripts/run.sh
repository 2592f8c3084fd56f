#!/usr/bin/env bash
# Installs what is missing, builds the program and the default pack in
# Release, and runs the program on that pack. Options go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target quillrow default_pack
exec build/quillrow --pack build/pack "$@"
