#!/usr/bin/env bash
# The FDR report on the sets of make_design_sets.sh, with and without
# --design, scored against their truth and on their null sets.
#
#   bash bench/fdr/run_design_sets.sh ZELVAR SETS [JOBS]
#
# SETS: the OUTDIR of make_design_sets.sh. For each set NAME and each mode
# (plain: the two groups alone; design: --design NAME.design.tsv) runs
#   ZELVAR --jobs JOBS [--design ...] --fdr-report SETS/NAME.MODE.fdr NAME.txt ...
# and the same on NAME.null.txt (SETS/NAME.MODE.null.fdr), one after
# another, then prints score_report.py's lines for each. Environment:
#   NAMES  default "paired3 paired4 paired6 batch age age_confounded"
#   MODES  default "design plain"
set -euo pipefail
if [ $# -lt 2 ]; then sed -n '2,/^set/p' "$0" | sed 's/^# \{0,1\}//;/^set/d' >&2; exit 1; fi
zelvar=$1; sets=$2; jobs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
names=${NAMES:-paired3 paired4 paired6 batch age age_confounded}
modes=${MODES:-design plain}
for name in $names; do
  for mode in $modes; do
    design=()
    [ "$mode" = design ] && design=(--design "$sets/$name.design.tsv")
    for kind in "" .null; do
      tag=$sets/$name.$mode$kind
      "$zelvar" --jobs "$jobs" "${design[@]}" --fdr-report "$tag.fdr" "$sets/$name$kind.txt" \
        "$tag.bases" "$tag.regions" > /dev/null 2> "$tag.log"
    done
    echo "== $name $mode"
    /usr/bin/python3 "$here/score_report.py" "$sets/$name.$mode.fdr" --truth "$sets/$name.bed"
    echo "-- null"
    /usr/bin/python3 "$here/score_report.py" "$sets/$name.$mode.null.fdr"
  done
done
