#!/usr/bin/env bash
# The data sets of the designs, made by sim_design.py with fixed seeds.
#
#   bash bench/fdr/make_design_sets.sh REAL.txt OUTDIR [SITES]
#
# REAL.txt: a six-field input whose positions and coverage the data take
# (e.g. wgbs_chr22_replicates.txt); SITES (default 40000) its first sites
# after merging strand pairs, 0 all. Writes OUTDIR/NAME.txt, NAME.null.txt,
# NAME.bed (truth), NAME.design.tsv and NAME.nuisance.bed for
#   paired3, paired4, paired6  P = 3, 4, 6 subjects, seeds 31, 41, 61
#   batch                      3 v 3, two thirds of group 1 in batch A, seed 71
#   age                        4 v 4, group 1 five years older on average, seed 81
#   age_confounded             the same, ages 45-75 against 35-65
# with sim_design.py's defaults otherwise (300 DMRs, 1,000 stretches of the
# design's effect). Environment: ARGS, more arguments for every set.
set -euo pipefail
if [ $# -lt 2 ]; then sed -n '2,/^set/p' "$0" | sed 's/^# \{0,1\}//;/^set/d' >&2; exit 1; fi
real=$1; out=$2; sites=${3:-40000}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
make_set() {
  local name=$1; shift
  # shellcheck disable=SC2086
  /usr/bin/python3 "$here/sim_design.py" --sites "$sites" "$@" ${ARGS:-} "$real" "$out/$name"
}
make_set paired3 --design paired --pairs 3 --seed 31
make_set paired4 --design paired --pairs 4 --seed 41
make_set paired6 --design paired --pairs 6 --seed 61
make_set batch --design batch --groups 3v3 --seed 71
make_set age --design age --groups 4v4 --seed 81
make_set age_confounded --design age --groups 4v4 --seed 81 --age1 45 75 --age2 35 65
