#!/usr/bin/env bash
# Wall time of the sharded workflow against one plain run on a large
# many-sequence input: the given count file repeated on COPIES sequences.
# usage: bench/workflow_bench.sh ZELVAR COUNT_FILE [COPIES [CORES...]]
# Results and logs go to a scratch directory, printed at the start.
set -euo pipefail
zelvar=$(readlink -f "$1")
source_file=$(readlink -f "$2")
copies=${3:-53}
shift $(( $# < 3 ? $# : 3 ))
cores=${*:-1 4 15}
workflow="$(cd "$(dirname "$0")/../workflow" && pwd)"
dir=$(mktemp -d "${TMPDIR:-/tmp}/zelvar-workflow-bench-XXXXXX")
echo "scratch directory: $dir"
cd "$dir"

for i in $(seq -w 1 "$copies"); do
  awk -v name="seq_$i" 'BEGIN { OFS = "\t" } { $1 = name; print }' "$source_file"
done > input.tsv
echo "input: $(wc -l < input.tsv) sites on $copies sequences"

timed() {  # label, command...
  local label=$1
  shift
  /usr/bin/time -f "$label: %e s wall, %M KB peak" "$@" > "$label.log" 2> "$label.time" \
    || { cat "$label.time"; exit 1; }
  tail -1 "$label.time"
}

timed plain "$zelvar" input.tsv plain.bases plain.regions
for n in $cores; do
  cat > "cores$n.yaml" <<YAML
input: $dir/input.tsv
zelvar: $zelvar
shards: $n
outdir: cores$n
YAML
  timed "workflow_cores$n" snakemake -s "$workflow/Snakefile" --configfile "cores$n.yaml" \
    --cores "$n" --quiet
  cmp plain.bases "cores$n/bases.tsv" && cmp plain.regions "cores$n/regions.tsv"
done
echo "every workflow's reports are identical to the plain run's"
