#!/usr/bin/env bash
# Runs one fuzz target for SECONDS (default 600) with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer:
#   scripts/fuzz.sh TARGET [SECONDS]
# TARGET is module, text_reader, review, keys, pack_text, score or png. The
# run starts from fuzz/corpus/TARGET and fuzz/crashes/TARGET; what it learns
# goes to build-fuzz/corpus/TARGET, and a crash, hang or broken property is
# written to fuzz/crashes/TARGET/, to be mended and kept (the replay test runs
# it on every test run). Exits non-zero when it found one.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh TARGET [SECONDS]}
seconds=${2:-600}
[ -d "fuzz/corpus/$target" ] || { echo "fuzz.sh: no target \"$target\" (see fuzz/corpus/)" >&2; exit 2; }

build=build-fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
  CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DQUILLROW_FUZZ=ON -DQUILLROW_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target "fuzz_$target" >/dev/null

work="$build/corpus/$target"
found="fuzz/crashes/$target"
mkdir -p "$work" "$found"
# A run of 10 s on one input is a hang; 2 GiB of memory is a leak or a bomb.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$build/fuzz_$target" "$work" "fuzz/corpus/$target" "$found" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$found/" -print_final_stats=1
