#!/usr/bin/env bash
# Builds and runs the whole test suite, as CI does: the include check; an
# optimised build and every test; a build under AddressSanitizer and
# UndefinedBehaviorSanitizer and its tests (with the replay of the fuzz
# corpora and crash reproducers, fuzz/); then the threaded and golden tests
# under ThreadSanitizer. The sanitizer passes leave out the tests that run no
# C++ of their own and run each thread sweep at one thread count.
# TEST_JOBS=N caps the parallel compilers and tests (default: every core).
# After each pass, the tests it skipped are listed with their reasons.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS=0
since() { echo "($SECONDS s since the start)"; }
bash scripts/deps.sh --all
echo "test.sh: the packages are in place $(since)"
bash scripts/check_includes.sh
jobs=${TEST_JOBS:-$(nproc)}
junit=$(mktemp "${TMPDIR:-/tmp}/zelvar-tests.XXXXXX")
trap 'rm -f "$junit"' EXIT
# Runs ctest in a build directory (more ctest options follow), then names
# each test it skipped and why.
run_tests() {
  local dir=$1; shift
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --output-junit "$junit" "$@"
  python3 scripts/skipped_tests.py "test.sh: $dir" "$junit"
}
passed() { echo "test.sh: $1 passed $(since)"; }

# The build directory of the README is reused as it is configured, with the
# tests switched on: warnings become errors when it is made here (as in CI),
# so that running this after the README's build changes no other cache
# option and rebuilds no program that is up to date.
werror=()
[ -f build/CMakeCache.txt ] || werror=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZELVAR_TESTS=ON "${werror[@]}"
cmake --build build -j "$jobs"
run_tests build
passed "the optimised build and every test"

# zelvar-plot and its tests (Python), zelvar-tracks (a shell script), the
# workflow (Snakemake), the include check and the scripts' checks run no C++
# of their own.
no_cxx='^(plot\.|tracks\.|Workflow\.|IncludeCheck\.|Scripts\.)'
echo "test.sh: the sanitizer passes leave out the tests that run no C++ of their own" \
     "(zelvar-plot, zelvar-tracks, the workflow, the include check, the scripts' checks) and run each" \
     "thread sweep at --jobs 3 only"
export ZELVAR_TEST_JOBS=3

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DZELVAR_SANITIZE=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-sanitize -E "$no_cxx"
passed "AddressSanitizer and UndefinedBehaviorSanitizer"

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVAR_SANITIZE_THREAD=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 run_tests build-tsan -R 'BlockRun|Jobs|Golden|Threads' -E "$no_cxx"
passed "ThreadSanitizer"
