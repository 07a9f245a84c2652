#!/bin/sh
# zelvar-tracks on the reports of a real run of the bundled example: every
# region and every call with its q-value, in the order tabix takes.
set -eu
tool=$1 zelvar=$2 example=$3
dir=$(mktemp -d "${TMPDIR:-/tmp}/zelvar-tracks-XXXXXX")
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { echo "FAIL: $*"; exit 1; }

"$zelvar" --fdr-report fdr.tsv --permutations 2 "$example" bases.tsv regions.tsv > /dev/null 2> run.txt \
  || { cat run.txt; fail "zelvar"; }
"$tool" regions.tsv bases.tsv out --fdr-report fdr.tsv --max-qvalue 0.1 > /dev/null
cat > expected.calls.bed <<'END'
chr1	30790	31024	UP	1000	.	30790	31024	200,0,0
chr1	114756	115268	DOWN	1000	.	114756	115268	0,0,200
chr1	206308	206482	UP	1000	.	206308	206482	200,0,0
chr1	278426	278692	DOWN	1000	.	278426	278692	0,0,200
chr2	58188	58496	UP	1000	.	58188	58496	200,0,0
chr2	134843	135160	DOWN	1000	.	134843	135160	0,0,200
chr2	238665	239120	UP	1000	.	238665	239120	200,0,0
chr2	260106	260273	DOWN	124	.	260106	260273	0,0,200
chr2	301480	301575	DOWN	1000	.	301480	301575	0,0,200
END
cmp out.calls.bed expected.calls.bed || { cat out.calls.bed; fail "calls"; }
[ "$(wc -l < out.regions.bed)" -eq "$(wc -l < regions.tsv)" ] || fail "regions lost"
[ "$(wc -l < out.posterior.bedGraph)" -eq "$(wc -l < bases.tsv)" ] || fail "sites lost"
for f in out.regions.bed out.posterior.bedGraph out.calls.bed; do
  LC_ALL=C sort -c -k1,1 -k2,2n "$f" || fail "$f is not sorted"
  if command -v bgzip > /dev/null && command -v tabix > /dev/null; then
    bgzip -c "$f" > "$f.gz" && tabix -p bed "$f.gz" 2> tabix.txt
    [ ! -s tabix.txt ] || { cat tabix.txt; fail "tabix refused $f"; }
    [ "$(tabix "$f.gz" chr2:1-140000 | wc -l)" -gt 0 ] || fail "tabix finds nothing in $f"
  fi
done
echo ok
