#!/usr/bin/env bash
# The TBB path under AddressSanitizer and UndefinedBehaviorSanitizer: runs an
# ASan build of zelvar with --fdr-report at every --jobs from 1 to MAX
# (default 8), ROUNDS times (default 3), and compares every output with a
# run of the plain build at --jobs 1. Run on purpose, not by the test suite;
# see CONTRIBUTING.md, "ThreadSanitizer and TBB".
#   bash bench/asan_threads.sh ASAN_ZELVAR PLAIN_ZELVAR INPUT [MAX [ROUNDS]]
set -euo pipefail
asan=$(readlink -f "$1") plain=$(readlink -f "$2") input=$(readlink -f "$3")
max=${4:-8} rounds=${5:-3}
dir=$(mktemp -d "${TMPDIR:-/tmp}/zelvar-asan-XXXXXX")
trap 'rm -rf "$dir"' EXIT
cd "$dir"
"$plain" --jobs 1 --fdr-report ref.fdr --permutations 2 "$input" ref1 ref2 >ref.out 2>ref.err
runs=0 bad=0
for round in $(seq "$rounds"); do
  for jobs in $(seq "$max"); do
    status=0
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1 \
      "$asan" --jobs "$jobs" --fdr-report out.fdr --permutations 2 "$input" out1 out2 \
      >out.out 2>out.err || status=$?
    runs=$((runs + 1))
    if [ "$status" -ne 0 ] || grep -q 'Sanitizer\|runtime error' out.err ||
       ! cmp -s out1 ref1 || ! cmp -s out2 ref2 || ! cmp -s out.fdr ref.fdr; then
      echo "round $round, --jobs $jobs: status $status or outputs differ"
      bad=$((bad + 1))
    fi
  done
done
echo "$runs runs, $bad with a sanitizer report, an error or other bytes"
[ "$bad" -eq 0 ]
