#!/usr/bin/env bash
# The FDR report beside DSS on simulated designs with biological variation.
#
#   bash bench/fdr/run_designs.sh ZELVAR REAL.txt OUTDIR [SITES]
#
# REAL.txt: a six-field input whose positions and coverage the data take
# (e.g. wgbs_chr22_replicates.txt); SITES (default 40000, QUICK=1: 15000)
# its first sites after merging strand pairs, 0 all. For each design it
# makes, with sim.py and fixed seeds, in OUTDIR/DESIGN/:
#   planted  300 DMRs (QUICK=1: 100), biological variation, 100 one-sample
#            stretches (QUICK=1: 40)
#   null     biological variation and one-sample stretches, no DMR
#   dense    1,000 DMRs of 3-20 sites (designs in DENSE_DESIGNS)
#   plain    as planted, read sampling only (designs in PLAIN_DESIGNS)
# runs ZELVAR --fdr-report on each (one after another, --jobs JOBS) and DSS
# (dss_dmrs.R, beside them), and prints one markdown table per design
# (table.py). A design is SIZE[-VARIANT]...: SIZE as 3v3 (group 1 v group
# 2), each VARIANT one of
#   dR        group 1 at R times group 2's depth (sim.py --depth-ratio R),
#             e.g. 2v2-d3, 2v2-d0.333
#   chr18     each sample at the depth of its chr18 RRBS sample relative to
#             their mean (1.38, 1.55 | 0.51, 0.56; sim.py --depth-factors)
#   uF        a share F of (site, sample) pairs without reads, e.g. u0.19
#             (the chr18 share)
# Environment:
#   DESIGNS        default "2v2 2v3 3v3 4v4 6v6" (QUICK=1: "2v2 3v3");
#                  CALIBRATION=1: the calibration designs below
#   SEEDS          seed sets, default "0"; set n > 0 adds 10 n to every
#                  seed and writes to OUTDIR/DESIGN/sN/ (set 0 to
#                  OUTDIR/DESIGN/, the earlier files)
#   DENSE_DESIGNS  default "2v2 3v3" (QUICK=1: none)
#   PLAIN_DESIGNS  default "2v2 3v3" (QUICK=1: none)
#   JOBS           --jobs of each run, default 4
#   OPTIONS        more options for ZELVAR, e.g. OPTIONS="--permutations 10"
#   UNCOVERED      share of (site, sample) pairs without reads (sim.py
#                  --uncovered), default 0; real RRBS has about 0.19
#   DSS=0          leave DSS out (DMRs kept from an earlier call still show
#                  where their data set is unchanged). DSS's DMRs of a data
#                  set are kept and reused while the data set's bytes stay
#                  the same, so a second call with a new ZELVAR reruns only
#                  the program.
# Output per data set KIND: KIND.txt, KIND.bed (truth), KIND.stretches.bed,
# KIND.fdr, KIND.bases, KIND.regions, KIND.stderr, KIND.time (wall s, CPU s,
# peak KB), KIND.dss.tsv; the tables also go to OUTDIR/tables.md.
set -euo pipefail
if [ $# -lt 3 ]; then sed -n '2,/^set/p' "$0" | sed 's/^# \{0,1\}//;/^set/d' >&2; exit 1; fi
zelvar=$(realpath "$1"); real=$(realpath "$2"); out=$3
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
quick=${QUICK:-0}
if [ "$quick" = 1 ]; then
  sites=${4:-15000}; designs=${DESIGNS:-"2v2 3v3"}
  dense=${DENSE_DESIGNS:-}; plain=${PLAIN_DESIGNS:-}; counts=(--dmrs 100 --stretches 40)
else
  sites=${4:-40000}; designs=${DESIGNS:-"2v2 2v3 3v3 4v4 6v6"}
  dense=${DENSE_DESIGNS:-"2v2 3v3"}; plain=${PLAIN_DESIGNS:-"2v2 3v3"}; counts=(--dmrs 300)
fi
if [ "${CALIBRATION:-0}" = 1 ]; then
  designs=${DESIGNS:-"2v2 2v2-d3 2v2-d0.333 2v2-chr18 2v2-u0.19 3v3 3v3-d3 2v4 3v5 4v4 6v6"}
  plain=${PLAIN_DESIGNS:-"2v2 2v2-d3 2v2-d0.333 2v2-chr18 2v2-u0.19 3v3 3v3-d3 2v4 3v5"}
  dense=${DENSE_DESIGNS:-}
fi
jobs=${JOBS:-4}
seeds=${SEEDS:-0}
dss=${DSS:-1}
if [ "$dss" = 1 ] && ! Rscript -e 'quit(status = !requireNamespace("DSS", quietly = TRUE))' 2>/dev/null; then
  echo "run_designs.sh: DSS is missing; for the benchmark only: apt-get install r-bioc-dss (or DSS=0)" >&2
  exit 1
fi
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1
mkdir -p "$out"
out=$(realpath "$out")
: > "$out/tables.md"

has() { case " $1 " in *" $2 "*) return 0 ;; esac; return 1; }

# DSS on one data set unless its DMRs of these very bytes exist; with
# DSS=0, DMRs of other bytes are removed rather than shown beside new data
run_dss() {
  local d=$1 sum
  sum=$(md5sum < "$d.txt")
  if [ -f "$d.dss.tsv" ] && [ "$(cat "$d.dss.md5" 2>/dev/null)" = "$sum" ]; then return; fi
  rm -f "$d.dss.md5" "$d.dss.tsv"
  [ "$dss" = 1 ] || return 0
  if ! Rscript "$here/dss_dmrs.R" "$d.txt" "$d.dss.tsv" > "$d.dss.log" 2>&1; then
    echo "run_designs.sh: DSS failed on $d.txt; see $d.dss.log" >&2
    return 1
  fi
  echo "$sum" > "$d.dss.md5"
}

# sim.py's arguments for the variants of a design
variant_args() {
  local v
  for v in $(echo "${1#*-}" | tr '-' ' '); do
    [ "$v" = "$1" ] && continue
    case $v in
      d*) echo "--depth-ratio ${v#d}" ;;
      chr18) echo "--depth-factors 1.38,1.55,0.51,0.56" ;;
      u*) echo "--uncovered ${v#u}" ;;
      *) echo "run_designs.sh: unknown variant $v of $1" >&2; exit 1 ;;
    esac
  done
}

for design in $designs; do
  size=${design%%-*}
  # shellcheck disable=SC2207
  extra=($(variant_args "$design"))
  kinds="planted null"
  has "$dense" "$design" && kinds="$kinds dense"
  has "$plain" "$design" && kinds="$kinds plain"
  for set in $seeds; do
  dir=$out/$design
  label=$design
  [ "$set" = 0 ] || { dir=$out/$design/s$set; label="$design, seed set $set"; }
  mkdir -p "$dir"
  for k in $kinds; do
    case $k in
      planted) args=(--seed $((1 + 10 * set)) "${counts[@]}") ;;
      null) args=(--seed $((2 + 10 * set)) "${counts[@]}" --dmrs 0) ;;
      dense) args=(--seed $((3 + 10 * set)) --dmrs 1000 --max-sites 20 --margin 5) ;;
      plain) args=(--seed $((4 + 10 * set)) "${counts[@]}" --phi 0 --stretches 0) ;;
    esac
    [ "${UNCOVERED:-0}" = 0 ] || args+=(--uncovered "$UNCOVERED")
    $py "$here/sim.py" --design "$size" --sites "$sites" "${args[@]}" "${extra[@]}" \
      --stretch-bed "$dir/$k.stretches.bed" "$real" "$dir/$k.txt" "$dir/$k.bed"
  done
  (for k in $kinds; do run_dss "$dir/$k"; done) &
  dss_pid=$!
  for k in $kinds; do
    echo "== $label $k" >&2
    # shellcheck disable=SC2086
    /usr/bin/time -o "$dir/$k.time" -f '%e %U %S %M' \
      "$zelvar" --jobs "$jobs" ${OPTIONS:-} --fdr-report "$dir/$k.fdr" \
      "$dir/$k.txt" "$dir/$k.bases" "$dir/$k.regions" > "$dir/$k.stdout" 2> "$dir/$k.stderr"
    awk '{ print $1, $2 + $3, $4 }' "$dir/$k.time" > "$dir/$k.time.tmp" && mv "$dir/$k.time.tmp" "$dir/$k.time"
  done
  wait "$dss_pid"
  (cd "$here" && $py table.py "$dir" "$label, $sites sites") | tee -a "$out/tables.md"
  done
done
