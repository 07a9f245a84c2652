#!/bin/sh
# Pins the browser coordinates of one region and one site, and checks that a
# bad report is refused without leaving tracks behind.
set -eu
tool=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/zelvar-tracks-XXXXXX")
trap 'rm -rf "$dir"' EXIT
cd "$dir"

# A region from the site at 1-based 30791 to the last site at 31024.
printf 'chr1\t30791\t31025\tUP\t353.625\t1.51122\nchr2\t100\t140\tDOWN\t1500.5\t37.5125\n' > regions.tsv
printf 'chr1\t30791\t0.86296296\t0.26193020\t9.99999496e-01\t1.04154906e-41\t5.04423088e-07\n' > bases.tsv
gzip -c bases.tsv > bases.tsv.gz

"$tool" regions.tsv bases.tsv.gz out
cat > expected.bed <<'END'
track name="zelvar regions" itemRgb="On"
chr1	30790	31024	UP	354	.	30790	31024	200,0,0
chr2	99	139	DOWN	1000	.	99	139	0,0,200
END
cat > expected.bedGraph <<'END'
track type=bedGraph name="zelvar P(up) - P(down)" viewLimits=-1:1
chr1	30790	30791	0.999999
END
cmp out.regions.bed expected.bed
cmp out.posterior.bedGraph expected.bedGraph

printf 'chr1\t30791\n' > bad.tsv
if "$tool" bad.tsv bases.tsv bad 2> err.txt; then
  echo "a bad region report was accepted"; exit 1
fi
grep -q 'error: bad.tsv:1: not a region report line' err.txt
if ls bad.* 2>/dev/null | grep -qv '^bad.tsv$'; then
  echo "tracks left behind"; exit 1
fi
echo ok
