#!/usr/bin/env bash
# Builds and runs the whole test suite: once optimised, once under
# AddressSanitizer and UndefinedBehaviorSanitizer (both runs include the
# replay of the fuzz corpora and crash reproducers, fuzz/); then the runs on
# several threads, the block scheduler and the golden runs under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/check_includes.sh
jobs=${TEST_JOBS:-$(nproc)}

# The build directory of the README is reused as it is configured: warnings
# become errors when it is made here (as in CI), so that running this after
# the README's build changes no cache option and rebuilds nothing.
werror=()
[ -f build/CMakeCache.txt ] || werror=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${werror[@]}"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DZELVAR_SANITIZE=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVAR_SANITIZE_THREAD=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R 'BlockRun|Jobs|Golden|Threads'
