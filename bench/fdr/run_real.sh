#!/usr/bin/env bash
# The FDR report on real biological replicates beside a peer's DMRs.
#
#   bash bench/fdr/run_real.sh ZELVAR DATA_DIR OUTDIR
#
# DATA_DIR holds rrbs_chr18_2v2.txt (RRBS, 2 v 2) and
# rrbs_chr18_peer_dmrs.tsv (DSS's 21 DMRs on it at its defaults). Runs
# ZELVAR --fdr-report (--jobs JOBS, default 4; OPTIONS adds options),
# prints peer_overlap.py's summary: regions at q <= 0.05, the peer DMRs
# they overlap, the peer DMRs' smallest q-values, and the ten regions of
# highest statistic. With PLOT=1, zelvar-plot (plot/, needs matplotlib)
# draws those ten into OUTDIR/plots/. With DSS=1 (DSS installed for the
# benchmark only), DSS also runs on the two relabellings of the samples
# (groups 1,3 | 2,4 and 1,4 | 2,3) and its DMRs are counted on each: a
# permutation view of its calls on the observed split.
set -euo pipefail
if [ $# -lt 3 ]; then sed -n '2,/^set/p' "$0" | sed 's/^# \{0,1\}//;/^set/d' >&2; exit 1; fi
zelvar=$(realpath "$1"); data=$(realpath "$2"); out=$3
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
input=$data/rrbs_chr18_2v2.txt
mkdir -p "$out"
# shellcheck disable=SC2086
/usr/bin/time -o "$out/chr18.time" -f '%e s wall, %U s user, %M KB' \
  "$zelvar" --jobs "${JOBS:-4}" ${OPTIONS:-} --fdr-report "$out/chr18.fdr" \
  "$input" "$out/chr18.bases" "$out/chr18.regions" > "$out/chr18.stdout" 2> "$out/chr18.stderr"
echo "zelvar: $(cat "$out/chr18.time")"
(cd "$here" && $py peer_overlap.py "$out/chr18.fdr" "$data/rrbs_chr18_peer_dmrs.tsv") | tee "$out/summary.txt"
if [ "${PLOT:-0}" = 1 ]; then
  mkdir -p "$out/plots"
  # shellcheck disable=SC2046
  $py "$here/../../plot/zelvar-plot" region "$input" "$out/chr18.bases" "$out/chr18.regions" \
    --fdr-report "$out/chr18.fdr" --prefix "$out/plots/" \
    $(sed -n 's/^zelvar-plot region arguments: //p' "$out/summary.txt")
fi
if [ "${DSS:-0}" = 1 ]; then
  export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1
  for g in 0,2 0,3; do
    $py "$here/relabel.py" "$input" "$g" "$out/relabelled_$g.txt"
    Rscript "$here/dss_dmrs.R" "$out/relabelled_$g.txt" "$out/relabelled_$g.dss.tsv" \
      > "$out/relabelled_$g.dss.log" 2>&1 &
  done
  wait
  echo "DSS DMRs: observed $(($(wc -l < "$data/rrbs_chr18_peer_dmrs.tsv") - 1)); relabellings" \
    "1,3|2,4: $(($(wc -l < "$out/relabelled_0,2.dss.tsv") - 1))," \
    "1,4|2,3: $(($(wc -l < "$out/relabelled_0,3.dss.tsv") - 1))"
fi
