#!/usr/bin/env bash
# The program and DSS on the design sets (pairs, a batch, an age covariate),
# each analysed with its design and as two plain groups.
#
#   bash bench/fdr/run_design_bench.sh ZELVAR SETS_DIR OUT [REAL.txt [SITES]]
#
# SETS_DIR holds make_design_sets.sh's sets (NAME.txt, NAME.null.txt,
# NAME.bed, NAME.design.tsv); when one is missing they are made there from
# REAL.txt (SITES, default 40000). For every set and its null it runs
#   plain   ZELVAR --fdr-report, the samples as two plain groups
#   design  the same with --design NAME.design.tsv; left out, with a line
#           saying so, when ZELVAR does not take --design
#   dss     DSS as two groups (dss_dmrs.R: DMLtest smoothed, callDMR)
#   mf      DSS with the design (dss_multifactor.R: DMLfit.multiFactor at
#           its default, no smoothing; DMLtest.multiFactor on the group;
#           callDMR)
#   mfs     the same with DMLfit.multiFactor's smoothing
# and prints one markdown table per set (design_table.py): calls / false
# share / recall at q <= 0.01, 0.05, 0.1, DSS's call sets, the null's calls,
# and the targets' ratios at q <= 0.05 (design recall over two groups' and
# over the best DSS analysis). The tables also go to OUT/tables.md.
# Environment:
#   SETS       the sets, default "paired3 paired4 paired6 batch age age_confounded"
#   JOBS       --jobs of each program run, default 2; the runs go one
#              after another
#   DSS_JOBS   DSS runs at once beside them, default 2 (JOBS + DSS_JOBS is
#              at most 4 by default)
#   ARMS       default "plain design dss mf mfs"
#   OPTIONS    more options for ZELVAR
#   ARGS       more arguments for sim_design.py when the sets are made
#              (make_design_sets.sh), e.g. ARGS="--seed 1001"
# Program runs and DSS's DMRs are kept and reused while the input, the
# design file and (for the program) ZELVAR's bytes stay the same, so a
# second call with another ZELVAR reruns only the program.
# Output per set and analysis: OUT/NAME[.null].ARM.{fdr,bases,regions,
# stderr,time} for the program (time: wall s, CPU s, peak KB) and
# OUT/NAME[.null].ARM.{tsv,log} for DSS.
set -euo pipefail
if [ $# -lt 3 ]; then sed -n '2,/^set/p' "$0" | sed 's/^# \{0,1\}//;/^set/d' >&2; exit 1; fi
zelvar=$(realpath "$1"); sets=$2; out=$3
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
names=${SETS:-"paired3 paired4 paired6 batch age age_confounded"}
arms=${ARMS:-"plain design dss mf mfs"}
jobs=${JOBS:-2}
dss_jobs=${DSS_JOBS:-2}
for n in "$jobs" "$dss_jobs"; do
  case $n in ''|*[!0-9]*|0) echo "run_design_bench.sh: JOBS and DSS_JOBS must be whole numbers of at least 1" >&2; exit 1 ;; esac
done
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1

has() { case " $1 " in *" $2 "*) return 0 ;; esac; return 1; }

missing=0
for n in $names; do
  for f in "$n.txt" "$n.null.txt" "$n.bed" "$n.design.tsv"; do
    [ -f "$sets/$f" ] || missing=1
  done
done
if [ "$missing" = 1 ]; then
  if [ $# -lt 4 ]; then
    echo "run_design_bench.sh: sets missing in $sets; give REAL.txt to make them" >&2
    exit 1
  fi
  bash "$here/make_design_sets.sh" "$4" "$sets" "${5:-40000}"
fi
sets=$(realpath "$sets")
mkdir -p "$out"
out=$(realpath "$out")

# the help text whole first: grep -q would stop reading it early
help=$("$zelvar" --help 2>&1 || true)
if has "$arms" design && ! grep -q -- '--design' <<< "$help"; then
  echo "run_design_bench.sh: $zelvar does not take --design; the design arm is left out" >&2
  arms=$(echo " $arms " | sed 's/ design / /')
  for n in $names; do
    rm -f "$out/$n".design.* "$out/$n".null.design.*
    echo "$zelvar does not take --design" > "$out/$n.design.stderr"
  done
fi
if has "$arms" dss || has "$arms" mf || has "$arms" mfs; then
  if ! Rscript -e 'quit(status = !requireNamespace("DSS", quietly = TRUE))' 2>/dev/null; then
    echo "run_design_bench.sh: DSS is missing; for the benchmark only: apt-get install r-bioc-dss" >&2
    exit 1
  fi
fi

# the bytes a result depends on, to reuse it while they stay the same
stamp() { cat "$@" | md5sum | cut -d' ' -f1; }

# DSS's arm ARM on input STEM.txt of set NAME, written to OUT/STEM.ARM.tsv
# (run by xargs below)
# shellcheck disable=SC2317
run_dss() {
  local arm=$1 stem=$3 in=$sets/$3.txt design=$sets/$2.design.tsv
  local res=$out/$stem.$arm sum
  sum=$(stamp "$in" "$design" "$here/dss_dmrs.R" "$here/dss_multifactor.R")
  if [ -f "$res.tsv" ] && [ "$(cat "$res.md5" 2>/dev/null)" = "$sum" ]; then return 0; fi
  rm -f "$res.tsv" "$res.md5"
  local cmd
  case $arm in
    dss) cmd=(Rscript "$here/dss_dmrs.R" "$in" "$res.tsv") ;;
    mf) cmd=(Rscript "$here/dss_multifactor.R" "$in" "$design" "$res.tsv") ;;
    mfs) cmd=(Rscript "$here/dss_multifactor.R" "$in" "$design" "$res.tsv" --smoothing) ;;
  esac
  if ! "${cmd[@]}" > "$res.log" 2>&1; then
    echo "run_design_bench.sh: DSS ($arm) failed on $in; see $res.log" >&2
    return 1
  fi
  echo "$sum" > "$res.md5"
}

# the program's arm ARM on input STEM.txt of set NAME, written to OUT/STEM.ARM.*
run_program() {
  local arm=$1 stem=$3 in=$sets/$3.txt design=$sets/$2.design.tsv
  local res=$out/$stem.$arm sum extra=()
  [ "$arm" = design ] && extra=(--design "$design")
  sum=$(stamp "$zelvar" "$in" "$design"; echo "$jobs ${OPTIONS:-}")
  if [ -f "$res.fdr" ] && [ "$(cat "$res.md5" 2>/dev/null)" = "$sum" ]; then return 0; fi
  rm -f "$res.fdr" "$res.md5"
  echo "== $stem $arm" >&2
  # shellcheck disable=SC2086
  if /usr/bin/time -o "$res.time" -f '%e %U %S %M' \
      "$zelvar" --jobs "$jobs" --quiet ${OPTIONS:-} "${extra[@]}" --fdr-report "$res.fdr" \
      "$in" "$res.bases" "$res.regions" > "$res.stdout" 2> "$res.stderr"; then
    awk '{ print $1, $2 + $3, $4 }' "$res.time" > "$res.time.tmp" && mv "$res.time.tmp" "$res.time"
    echo "$sum" > "$res.md5"
  else
    rm -f "$res.fdr"
    echo "run_design_bench.sh: $stem ($arm) stopped: $(tail -n 1 "$res.stderr")" >&2
  fi
}

# DSS in the background, DSS_JOBS at once, beside the program's runs
dss_list=()
for n in $names; do
  for stem in "$n" "$n.null"; do
    for arm in dss mf mfs; do has "$arms" "$arm" && dss_list+=("$arm $n $stem"); done
  done
done
export -f run_dss stamp
export sets out here
if [ ${#dss_list[@]} -gt 0 ]; then
  printf '%s\n' "${dss_list[@]}" | xargs -P "$dss_jobs" -L 1 bash -c 'run_dss "$@"' _ &
  dss_pid=$!
fi
for n in $names; do
  for stem in "$n" "$n.null"; do
    for arm in plain design; do has "$arms" "$arm" && run_program "$arm" "$n" "$stem"; done
  done
done
status=0
if [ -n "${dss_pid:-}" ]; then wait "$dss_pid" || status=1; fi

# shellcheck disable=SC2086
(cd "$here" && $py design_table.py "$sets" "$out" $names) | tee "$out/tables.md"
exit "$status"
