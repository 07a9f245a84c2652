#!/usr/bin/env bash
# What the FDR report costs beside the plain run, on a whole chromosome.
#
#   bash bench/fdr/run_cost.sh ZELVAR REAL.txt OUTDIR [DESIGN]
#
# Makes OUTDIR/DESIGN.txt (default 3v3) with sim.py from all sites of
# REAL.txt (e.g. wgbs_chr22_replicates.txt; 300 DMRs, biological
# variation), then runs ZELVAR on it with --jobs JOBS (default 15; OPTIONS
# adds options to both runs) without and with --fdr-report, each under
# /usr/bin/time, and prints wall time, CPU time, peak memory, how busy the
# threads were (CPU / (wall x JOBS)), and the FDR run against the plain one.
# It checks with cmp that both runs wrote the same standard output and
# reports. Take timings on a quiet machine; pair them for ratios.
set -euo pipefail
if [ $# -lt 3 ]; then sed -n '2,/^set/p' "$0" | sed 's/^# \{0,1\}//;/^set/d' >&2; exit 1; fi
zelvar=$(realpath "$1"); real=$(realpath "$2"); out=$3; design=${4:-3v3}
here=$(cd "$(dirname "$0")" && pwd)
jobs=${JOBS:-15}
mkdir -p "$out"
d=$out/$design
[ -f "$d.txt" ] || /usr/bin/python3 "$here/sim.py" --design "$design" --seed 1 --dmrs 300 \
  "$real" "$d.txt" "$d.bed"
run() {
  local name=$1; shift
  # shellcheck disable=SC2086
  /usr/bin/time -o "$d.$name.time" -f '%e %U %S %M' "$zelvar" --jobs "$jobs" ${OPTIONS:-} "$@" \
    "$d.txt" "$d.$name.bases" "$d.$name.regions" > "$d.$name.stdout" 2> "$d.$name.stderr"
}
run plain
run fdr --fdr-report "$d.fdr"
for f in stdout bases regions; do cmp "$d.plain.$f" "$d.fdr.$f"; done
awk -v jobs="$jobs" '
  FNR == 1 { n++; wall[n] = $1; cpu[n] = $2 + $3; kb[n] = $4 }
  END {
    split("plain --fdr-report", name, " ")
    printf "| run | wall s | CPU s | peak MiB | CPU / (wall x %d) |\n|---|---|---|---|---|\n", jobs
    for (i = 1; i <= 2; i++)
      printf "| %s | %.1f | %.1f | %.1f | %.2f |\n", name[i], wall[i], cpu[i], kb[i] / 1024, cpu[i] / (wall[i] * jobs)
    printf "\n--fdr-report against the plain run: wall %.2f times, peak memory %.2f times; wall / (CPU / %d) = %.2f\n",
      wall[2] / wall[1], kb[2] / kb[1], jobs, wall[2] / (cpu[2] / jobs)
  }' "$d.plain.time" "$d.fdr.time"
