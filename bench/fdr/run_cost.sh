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
# threads were (CPU / (wall x JOBS)), and the FDR run against the plain one,
# with the targets: wall at most 4 times the plain run's, wall at most 1.25
# times CPU / JOBS, peak memory at most 1.3 times the plain run's.
# It checks with cmp that both runs wrote the same standard output and
# reports. With REF=OTHER_ZELVAR it also runs OTHER_ZELVAR's FDR run (e.g.
# a build that ran the relabellings one after another) and checks with cmp
# that the FDR reports are the same bytes. Take timings on a quiet machine;
# pair them for ratios.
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
  local bin=$1 name=$2; shift 2
  # shellcheck disable=SC2086
  /usr/bin/time -o "$d.$name.time" -f '%e %U %S %M' "$bin" --jobs "$jobs" ${OPTIONS:-} "$@" \
    "$d.txt" "$d.$name.bases" "$d.$name.regions" > "$d.$name.stdout" 2> "$d.$name.stderr"
}
run "$zelvar" plain
run "$zelvar" fdr --fdr-report "$d.fdr"
for f in stdout bases regions; do cmp "$d.plain.$f" "$d.fdr.$f"; done
if [ -n "${REF:-}" ]; then
  run "$(realpath "$REF")" ref --fdr-report "$d.ref.fdr"
  cmp "$d.fdr" "$d.ref.fdr" && echo "the FDR report is the same bytes as REF's"
fi
awk -v jobs="$jobs" '
  FNR == 1 { n++; wall[n] = $1; cpu[n] = $2 + $3; kb[n] = $4 }
  END {
    split("plain --fdr-report", name, " ")
    printf "| run | wall s | CPU s | peak MiB | CPU / (wall x %d) |\n|---|---|---|---|---|\n", jobs
    for (i = 1; i <= 2; i++)
      printf "| %s | %.1f | %.1f | %.1f | %.2f |\n", name[i], wall[i], cpu[i], kb[i] / 1024, cpu[i] / (wall[i] * jobs)
    printf "\n--fdr-report against the plain run: wall %.2f times, peak memory %.2f times; wall / (CPU / %d) = %.2f\n",
      wall[2] / wall[1], kb[2] / kb[1], jobs, wall[2] / (cpu[2] / jobs)
    printf "targets: wall <= 4x plain %s, wall <= 1.25 CPU / %d %s, peak <= 1.3x plain %s\n",
      verdict(wall[2] <= 4 * wall[1]), jobs, verdict(wall[2] <= 1.25 * cpu[2] / jobs), verdict(kb[2] <= 1.3 * kb[1])
    if (n == 3)
      printf "REF --fdr-report: wall %.1f s, CPU %.1f s, peak %.1f MiB; this build against it: wall %.2f times, peak %.2f times\n",
        wall[3], cpu[3], kb[3] / 1024, wall[2] / wall[3], kb[2] / kb[3]
  }
  function verdict(met) { return met ? "met" : "not met" }' "$d.plain.time" "$d.fdr.time" \
  ${REF:+"$d.ref.time"}
