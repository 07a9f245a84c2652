#!/usr/bin/env bash
# The permutation-FDR benchmark: a 2 v 2 null from the two chr22 replicates,
# two planted data sets (moderate and weak effects), and the FDR report of
# each scored against the truth. Not part of CI: about 3 whole-pipeline runs
# per data set.
#   bash bench/fdr/run_benchmark.sh ZELVAR REPLICATES.txt OUTDIR [SITES]
# SITES (default 150000) keeps the first sites of the null; 0 keeps all.
set -euo pipefail
zelvar=$(realpath "$1"); replicates=$(realpath "$2"); out=$3; sites=${4:-150000}
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
mkdir -p "$out" && cd "$out"
$py "$here/make_null.py" "$replicates" null_all.txt
if [ "$sites" -gt 0 ]; then head -n "$sites" null_all.txt > null.txt; else mv null_all.txt null.txt; fi
$py "$here/plant.py" --seed 7 --count 300 null.txt planted.txt planted.bed
$py "$here/plant.py" --seed 11 --count 300 --effect 0.1 0.3 --max-sites 20 null.txt weak.txt weak.bed
for d in null planted weak; do
  /usr/bin/time -f "$d: %e s, %M KB" "$zelvar" --fdr-report $d.fdr $d.txt $d.bases $d.regions \
    > $d.stdout 2> $d.stderr &
done
wait
for d in null planted weak; do
  echo "== $d"; tail -1 $d.stderr
  truth=(); [ -f $d.bed ] && truth=(--truth $d.bed)
  $py "$here/score_report.py" $d.fdr "${truth[@]}" --regions $d.regions --input $d.txt
done
