#!/usr/bin/env bash
# Benchmark of whole runs on chromosome-scale inputs, run on request only.
#
#   bash bench/run.sh [DATA_DIR [ZELVAR]]
#
# DATA_DIR holds rrbs_chr18_2v2.txt and wgbs_chr22_replicates.txt (default
# ../shared/data); ZELVAR is the program (default build/zelvar). The script
# makes its inputs in $BENCH_WORK (default build/bench-work):
#   rrbs53.txt  the RRBS chromosome repeated on 53 sequences chr18_1..chr18_53
#   wgbs22.txt  the WGBS chromosome as it is
#   wgbs22_longest.txt  the WGBS chromosome's longest modelled block alone
#   wgbs64.txt  the WGBS chromosome split 2 v 2 on 64 sequences, 29 million
#               sites (bench/make_wgbs64.sh)
# and runs the program on each with every --jobs value of $JOBS (default
# "1 4 15"; $WGBS64_JOBS for wgbs64, default the same, "" to leave it out),
# with $OPTIONS added (WGBS22=0 leaves out both WGBS chromosome inputs). It prints wall time, CPU time (user + system), peak
# resident memory, the peak minus the fixed cost of a run on a two-site
# input per site, and the most runnable threads seen (bench/busy_threads.py).
# All runs of one input must give the same standard output and reports, byte
# for byte; the script fails if not.
# Then (unless BOUND=0), the machine's bound: fifteen --jobs 1 runs of rrbs53 started together
# (BOUND_RUNS of them, default 15, with --jobs 1 and --jobs BOUND_RUNS among $JOBS), each timed
# with /usr/bin/time. One core then does what it does while all are busy, so the machine allows
# a speed-up of RUNS x (one run alone) / (one run among RUNS); the efficiency is the speed-up
# --jobs RUNS reached over --jobs 1 divided by that.
# Last (unless FLOOR=0), it sets the one-thread training time on rrbs53 (the run less the same
# run with --iteration 0, which has no training rounds) against the floor of
# the training's exp+log pairs that build/bench/exp_log_floor measures.
set -euo pipefail
cd "$(dirname "$0")/.."
data=${1:-../shared/data}
zelvar=$(realpath "${2:-build/zelvar}")
work=${BENCH_WORK:-build/bench-work}
jobs_list=${JOBS:-1 4 15}
wgbs64_jobs=${WGBS64_JOBS-$jobs_list}
options=${OPTIONS:-}
mkdir -p "$work"

rrbs=$data/rrbs_chr18_2v2.txt
wgbs=$data/wgbs_chr22_replicates.txt
for f in "$rrbs" "$wgbs"; do
  [ -r "$f" ] || { echo "bench/run.sh: cannot read $f" >&2; exit 1; }
done

if [ ! -s "$work/rrbs53.txt" ]; then
  for i in $(seq 1 53); do
    awk -v name="chr18_$i" '{ $1 = name; print }' "$rrbs"
  done > "$work/rrbs53.txt"
fi
[ -s "$work/wgbs22.txt" ] || cp "$wgbs" "$work/wgbs22.txt"
if [ -n "$wgbs64_jobs" ] && [ ! -s "$work/wgbs64.txt" ]; then
  bash bench/make_wgbs64.sh "$wgbs" "$work/wgbs64.txt"
fi
printf 'chr1 100 5 5 5 5\nchr1 200 5 5 5 5\n' > "$work/tiny.txt"

# One run, with the options and any extra ones: prints "wall cpu peak_kib
# busy" and keeps its outputs under $work/out. busy is the most runnable
# threads seen, sampled every 10 ms (bench/busy_threads.py, which also times
# the run).
measure() {
  local input=$1 jobs=$2 tag=$3 extra=${4:-}
  local out="$work/out/$tag" wall user sys peak busy
  mkdir -p "$work/out"
  # shellcheck disable=SC2086  # the options are split into words on purpose
  python3 bench/busy_threads.py --every 0.01 --report "$out.time" -- \
    "$zelvar" --jobs "$jobs" $options $extra "$input" "$out.bases" "$out.regions" > "$out.stdout" \
    2> "$out.stderr"
  read -r wall user sys peak busy < "$out.time"
  echo "$wall $(echo "$user + $sys" | bc) $peak $busy"
}

read -r _ _ fixed _ < <(measure "$work/tiny.txt" 1 tiny)
echo "program: $zelvar $options"
echo "machine: $(nproc) cores; load average before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo "fixed cost (two-site input): $(echo "scale=1; $fixed / 1024" | bc) MiB"
printf '%-20s %9s %5s %9s %9s %10s %12s %5s\n' input sites jobs wall_s cpu_s peak_MiB bytes/site busy
# The lines of the input's longest modelled block, from the console of a
# run on it: blocks are cut at a change of sequence and at a gap of more
# than 5000 bases, and a modelled block has "estimate parameters".
longest_block() {
  local input=$1 console=$2 k
  k=$(awk '/^construct a probability model/ { ++k }
           /^DP size: / { size[k] = $3 }
           /^estimate parameters/ { if (size[k] > best) { best = size[k]; at = k } }
           END { print at }' "$console")
  awk -v want="$k" '{ if (NR == 1 || $1 != name || $2 - pos > 5000 || $2 < pos) ++k
                      name = $1; pos = $2; if (k == want) print }' "$input"
}

# The wall time of each run, by input and --jobs ("rrbs53.15").
declare -A wall_of

# Runs one input with every --jobs value (of $2, default $jobs_list) and
# checks that their bytes agree.
run_input() {
  local name=$1 input="$work/$1.txt" list=${2:-$jobs_list} sites first="" j wall cpu peak busy
  local per_site ext
  sites=$(wc -l < "$input")
  for j in $list; do
    read -r wall cpu peak busy < <(measure "$input" "$j" "$name.j$j")
    wall_of[$name.$j]=$wall
    per_site=$(( (peak - fixed) * 1024 / sites ))
    printf '%-20s %9d %5d %9.2f %9.2f %10.1f %12d %5d\n' "$name" "$sites" "$j" "$wall" "$cpu" \
      "$(echo "scale=1; $peak / 1024" | bc)" "$per_site" "$busy"
    if [ -z "$first" ]; then
      first=$j
      continue
    fi
    for ext in stdout bases regions; do
      if ! cmp -s "$work/out/$name.j$first.$ext" "$work/out/$name.j$j.$ext"; then
        echo "DIFFERENT: $name $ext with --jobs $first and --jobs $j" >&2
        status=1
      fi
    done
  done
}

# Training against its exp/log floor, measured side by side: the floor, the
# run without training rounds, the whole run, the floor again.
floor_check() {
  local floor=build/bench/exp_log_floor input="$work/rrbs53.txt" none full
  [ -x "$floor" ] || cmake --build build --target exp_log_floor > /dev/null
  "$floor"
  read -r none _ _ _ < <(measure "$input" 1 rrbs53.noiter "--iteration 0")
  read -r full _ _ _ < <(measure "$input" 1 rrbs53.floor)
  "$floor"
  echo "rrbs53, one thread: whole run $full s, without training rounds $none s," \
    "training $(echo "$full - $none" | bc) s"
}

# The machine's bound on rrbs53 and the efficiency of --jobs RUNS against it;
# every run's bytes must be those of the --jobs 1 run.
bound_check() {
  local runs=${BOUND_RUNS:-15} input="$work/rrbs53.txt" i ext out one many together
  one=${wall_of[rrbs53.1]:-}
  many=${wall_of[rrbs53.$runs]:-}
  if [ -z "$one" ] || [ -z "$many" ]; then
    echo "machine bound: left out (JOBS needs 1 and $runs)"
    return
  fi
  for i in $(seq 1 "$runs"); do
    out="$work/out/rrbs53.bound$i"
    # shellcheck disable=SC2086  # the options are split into words on purpose
    /usr/bin/time -f %e -o "$out.time" "$zelvar" --jobs 1 $options "$input" "$out.bases" \
      "$out.regions" > "$out.stdout" 2> "$out.stderr" &
  done
  wait
  together=$(for i in $(seq 1 "$runs"); do tail -n 1 "$work/out/rrbs53.bound$i.time"; done |
    awk '{ s += $1 } END { printf "%.2f", s / NR }')
  for i in $(seq 1 "$runs"); do
    for ext in stdout bases regions; do
      if ! cmp -s "$work/out/rrbs53.j1.$ext" "$work/out/rrbs53.bound$i.$ext"; then
        echo "DIFFERENT: rrbs53 $ext of run $i of the bound" >&2
        status=1
      fi
    done
  done
  awk -v n="$runs" -v one="$one" -v many="$many" -v together="$together" 'BEGIN {
    allowed = n * one / together; reached = one / many
    printf "machine bound: %d --jobs 1 runs together took %.2f s each (%.3f x one alone);\n", \
      n, together, together / one
    printf "  allowed speed-up %.2f, --jobs %d reached %.2f: efficiency %.3f\n", \
      allowed, n, reached, reached / allowed }'
}

status=0
run_input rrbs53
[ "${BOUND:-1}" = 0 ] || bound_check
if [ "${WGBS22:-1}" != 0 ]; then
  run_input wgbs22
  first_jobs=${jobs_list%% *}
  longest_block "$work/wgbs22.txt" "$work/out/wgbs22.j$first_jobs.stdout" > "$work/wgbs22_longest.txt"
  run_input wgbs22_longest
fi
[ -n "$wgbs64_jobs" ] && run_input wgbs64 "$wgbs64_jobs"
echo "load average after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
[ "$status" -eq 0 ] && echo "all runs of each input gave the same bytes"
[ "${FLOOR:-1}" = 0 ] || floor_check
exit "$status"
