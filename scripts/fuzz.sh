#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a given time.
#   scripts/fuzz.sh [SECONDS] [TARGET...]    (default: 60 seconds, every target)
# New inputs that widen coverage go to build-fuzz/corpus/TARGET (the seed
# corpus in fuzz/corpus/TARGET is read, not written). A crash is written to
# build-fuzz/crash-TARGET-*; copy it into fuzz/crashes/TARGET so that the
# test suite replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(loader run stats_file)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELVAR_FUZZ=ON -DZELVAR_TESTS=OFF >/dev/null
cmake --build build-fuzz -j 8 --target "${targets[@]/#/fuzz_}"

status=0
for target in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$target"
  echo "fuzzing $target for $seconds s"
  # The program's own warnings about the generated inputs are left out.
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -max_len=4096 -artifact_prefix="build-fuzz/crash-$target-" -print_final_stats=1 \
    "build-fuzz/corpus/$target" "fuzz/corpus/$target" 2>&1 | { grep -v '^warning: ' || true; }
  then
    status=1
  fi
done
exit $status
