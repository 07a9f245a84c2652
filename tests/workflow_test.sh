#!/usr/bin/env bash
# The sharded workflow against one plain run: the concatenated reports must
# be the same bytes, for several shard counts, and after a shard job that
# was killed and started again. From a sample sheet, the merged table, the
# FDR report, the tracks and the pictures match the programs run by hand,
# and a change of options runs the jobs again. Every job is known from the
# start, the programs' location is told once, the fit's log holds its
# summary and Snakemake's state stays in the output folder. Nested settings
# on the command line pass the check; a bad setting fails before any job
# with one line naming it. Skipped (status 77) when snakemake is absent.
# usage: workflow_test.sh ZELVAR_BINARY TEST_DATA_DIR
set -euo pipefail
if ! command -v snakemake >/dev/null 2>&1; then
  echo "snakemake not found: the workflow test is skipped (install it with scripts/deps.sh)"
  exit 77
fi
zelvar=$(readlink -f "$1")
data=$(cd "$2" && pwd)
workflow="$(cd "$(dirname "$0")/../workflow" && pwd)"
dir=$(mktemp -d "${TMPDIR:-/tmp}/zelvar-workflow-XXXXXX")
trap 'rm -rf "$dir"' EXIT
cd "$dir"

# Four sequences; chr2 comes back after chr3, so its runs must share a shard.
# A header line and a bad line cost only themselves, in every shard layout.
awk 'BEGIN { OFS = "\t"; print "chrom\tpos\tm1\tu1\tm2\tu2" }
     { $1 = NR <= 60 ? "chr1" : NR <= 100 ? "chr2" : NR <= 130 ? "chr3" : NR <= 150 ? "chr2" : "chrM" ; print }
     NR == 110 { print "chr3\tnot-a-position\t1\t2\t3\t4" }' \
  "$data/two_groups.tsv" > input.tsv

# Fails the first start of shard 2 after writing part of its reports, as a
# job killed halfway would.
cat > flaky_zelvar.sh <<SCRIPT
#!/usr/bin/env bash
case "\$*" in
  *shard_0002.names*)
    if [ ! -e "$dir/killed_once" ]; then
      touch "$dir/killed_once"
      echo "partial" > "\${@: -2:1}"
      exit 137
    fi ;;
esac
exec "$zelvar" "\$@"
SCRIPT
chmod +x flaky_zelvar.sh

run_case() {  # name, options, shards, program, split_input, threads
  local name=$1 options=$2 shards=$3 program=$4 split=$5 threads=${6:-1}
  "$zelvar" $options input.tsv "plain_$name.bases" "plain_$name.regions" > "plain_$name.log" 2>&1
  cat > "$name.yaml" <<YAML
input: $dir/input.tsv
zelvar: $program
options: "$options"
shards: $shards
outdir: $name
retries: 1
split_input: $split
threads: $threads
YAML
  if ! snakemake -s "$workflow/Snakefile" --configfile "$name.yaml" --cores 2 --quiet \
      > "$name.snakemake.log" 2>&1; then
    cat "$name.snakemake.log"
    echo "FAIL $name: the workflow did not complete"
    exit 1
  fi
  cmp "plain_$name.bases" "$name/bases.tsv"
  cmp "plain_$name.regions" "$name/regions.tsv"
  local planned
  planned=$(grep -vc '^#' "$name/shards/plan.tsv")
  echo "ok $name: $planned shards (split input: $split), reports identical to one plain run"
}

run_case two "" 2 "$zelvar" true
run_case two_whole_input "" 2 "$zelvar" false
run_case three_nodual "--nodual --iteration 50" 3 "$zelvar" true 2
run_case eight_nobeta "--nobeta" 8 "$zelvar" true
run_case retried "" 2 "$dir/flaky_zelvar.sh" true
[ -e killed_once ] || { echo "FAIL: the flaky shard job never ran"; exit 1; }
{ head -1 two/summary.tsv; tail -1 two/summary.tsv; } | cut -f 1-4 > summary.ends
printf 'shard\tsequences\tsites\tbase_lines\ntotal\t4\t202\t202\n' | cmp - summary.ends \
  || { cat two/summary.tsv; echo "FAIL: summary"; exit 1; }

# From the bundled sample sheet, every optional output on; zelvar-merge is
# taken beside the configured zelvar.
examples="$workflow/../examples"
plots=false
if /usr/bin/python3 -c "import matplotlib" 2>/dev/null || python3 -c "import matplotlib" 2>/dev/null; then
  plots=true
fi
cat > sheet.yaml <<YAML
samples: $examples/samples/samples.tsv
zelvar: $zelvar
options: "--iteration 50"
shards: 2
outdir: sheet
fdr: {report: true, options: "--permutations 3", max_qvalue: 0.5}
tracks: true
plots: {overview: $plots, top: $([ "$plots" = true ] && echo 1 || echo 0)}
YAML
run_sheet() {  # extra snakemake arguments
  if ! snakemake -s "$workflow/Snakefile" --configfile sheet.yaml --cores 2 "$@" \
      > sheet.snakemake.log 2>&1; then
    cat sheet.snakemake.log
    echo "FAIL sheet: the workflow did not complete"
    exit 1
  fi
}
run_sheet
# Every job is known from the start (the count of steps never grows), the
# programs found in the repository are told in one line, and Snakemake's
# state is kept in the output folder, none where it was started.
steps=$(grep -o ' of [0-9]* steps' sheet.snakemake.log | sort -u)
[ "$(wc -l <<< "$steps")" = 1 ] || { cat sheet.snakemake.log; echo "FAIL sheet: the step count changed: $steps"; exit 1; }
[ "$(grep -c '^workflow: ' sheet.snakemake.log)" -le 1 ] \
  || { cat sheet.snakemake.log; echo "FAIL sheet: the programs' location told more than once"; exit 1; }
[ ! -e .snakemake ] && [ -d sheet/.snakemake/metadata ] && ls sheet/.snakemake/log/*.snakemake.log > logs.list \
  || { ls -aR . | head -40; echo "FAIL sheet: Snakemake's state not under the output folder"; exit 1; }
# The fit's log holds its summary: the sites and the mixtures as the console lists them.
"$zelvar" --iteration 50 --fit-only --write-stats hand.stats "$examples/example.tsv" \
  | grep -P '^(high|low)\t' > hand.mixtures
grep -q '^fit: 3959 sites on 2 sequences; statistics written to ' sheet/logs/fit.log \
  && grep -P '^(high|low)\t' sheet/logs/fit.log | cmp - hand.mixtures \
  || { cat sheet/logs/fit.log; echo "FAIL sheet: the fit's log holds no summary"; exit 1; }
"$(dirname "$zelvar")/zelvar-merge" --sample-sheet "$examples/samples/samples.tsv" -o merged.tsv 2> /dev/null
cmp merged.tsv sheet/counts.tsv
"$zelvar" --iteration 50 --permutations 3 --fdr-report plain.fdr merged.tsv p.bases p.regions > /dev/null 2>&1
cmp p.bases sheet/bases.tsv
cmp p.regions sheet/regions.tsv
cmp plain.fdr sheet/fdr.tsv
# The tracks and pictures are labelled by the names file, and the calls cut
# at the configured q-value.
cmp merged.samples.tsv sheet/counts.samples.tsv
"$workflow/../tracks/zelvar-tracks" --fdr-report plain.fdr --max-qvalue 0.5 --samples merged.samples.tsv \
  p.regions p.bases hand > /dev/null
for f in regions.bed posterior.bedGraph calls.bed; do
  cmp "hand.$f" "sheet/tracks/zelvar.$f"
done
grep -q "treated_above_control" sheet/tracks/zelvar.calls.bed \
  || { cat sheet/tracks/zelvar.calls.bed; echo "FAIL sheet: calls not named after the groups"; exit 1; }
if [ "$plots" = true ]; then
  pictures=(sheet/plots/top/*.png)
  [ -s sheet/plots/overview.png ] && [ ${#pictures[@]} = 1 ] || { ls -R sheet/plots; echo "FAIL sheet: pictures"; exit 1; }
  /usr/bin/python3 "$workflow/../plot/zelvar-plot" region --fdr-report plain.fdr --samples merged.samples.tsv \
    --top 1 --prefix hand_ merged.tsv p.bases p.regions > /dev/null
  cmp "hand_${pictures[0]#sheet/plots/top/}" "${pictures[0]}"
fi
echo "ok sheet: merged table, reports, FDR report, tracks and pictures (drawn: $plots) as by hand"

# Other options rerun the fit, the shards and the FDR run.
run_sheet --config options="--nodual --iteration 50"
"$zelvar" --nodual --iteration 50 --permutations 3 --fdr-report n.fdr merged.tsv n.bases n.regions \
  > /dev/null 2>&1
cmp n.bases sheet/bases.tsv
cmp n.regions sheet/regions.tsv
cmp n.fdr sheet/fdr.tsv
echo "ok options: a change of options ran the jobs again"

# Nested settings on the command line are taken in their types (Snakemake
# hands them over as strings), and an empty one as empty.
run_sheet --config 'fdr={options: "--permutations 2", threads: 1, max_qvalue: 0.5}' \
  'plots={top: 0, overview: false}' 'mem_mb={fit: 900}' merge_options=
"$zelvar" --iteration 50 --permutations 2 --fdr-report n2.fdr merged.tsv n2.bases n2.regions > n2.log 2>&1
cmp n2.fdr sheet/fdr.tsv
echo "ok nested: nested settings on the command line pass the check and are used"

# A sheet with a pair column: the FDR report is fitted on the design that the
# names file holds; fdr.design never gives two plain groups.
"$(dirname "$zelvar")/zelvar-merge" --sample-sheet "$examples/samples/paired.tsv" -o paired.tsv 2> /dev/null
"$zelvar" --iteration 50 --permutations 3 --design paired.samples.tsv --fdr-report paired.fdr paired.tsv \
  pd.bases pd.regions > /dev/null 2>&1
run_sheet --config samples="$examples/samples/paired.tsv" outdir=paired 'plots={top: 0, overview: false}'
cmp paired.samples.tsv paired/counts.samples.tsv
cmp paired.fdr paired/fdr.tsv
run_sheet --config samples="$examples/samples/paired.tsv" outdir=paired 'plots={top: 0, overview: false}' \
  'fdr={report: true, options: "--permutations 3", max_qvalue: 0.5, design: never}'
"$zelvar" --iteration 50 --permutations 3 --fdr-report unpaired.fdr paired.tsv \
  pu.bases pu.regions > /dev/null 2>&1
cmp unpaired.fdr paired/fdr.tsv
! cmp -s paired.fdr unpaired.fdr || { echo "FAIL design: the pairs changed nothing in the FDR report"; exit 1; }
echo "ok design: a sheet with pairs gives the paired FDR report; design never, the two groups'"

# A bad setting stops the workflow before any job, naming the setting.
for bad in "shards=0|config: shards: 0 is less than the minimum of 1" \
           "shard=3|config: Additional properties are not allowed ('shard' was unexpected)" \
           "zelvar=$dir/none|config: zelvar: $dir/none is not a program that can be run" \
           "fdr={threads: x}|config: fdr/threads: 'x' is not of type 'integer'" \
           "plots={top: -1}|config: plots/top: -1 is less than the minimum of 0" \
           "fdr={design: yes}|config: fdr/design: 'yes' is not one of ['auto', 'always', 'never']"; do
  if snakemake -s "$workflow/Snakefile" --configfile sheet.yaml --cores 1 -n \
      --config "${bad%%|*}" > bad.log 2>&1 || ! grep -qF "${bad#*|}" bad.log; then
    cat bad.log
    echo "FAIL: '${bad%%|*}' was not refused with '${bad#*|}'"
    exit 1
  fi
done
echo "ok config: bad settings refused with their names"
