#!/bin/sh
# zelvar-tracks end to end: the browser coordinates, the order bedtools and
# tabix need, the calls of an FDR report in either header style, the group
# names, and what it writes through or refuses to replace.
set -eu
tool=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/zelvar-tracks-XXXXXX")
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { echo "FAIL: $*"; exit 1; }
no_scratch() { if ls -a | grep -q '^\..*\.tmp$'; then ls -a; fail "temporary files left: $1"; fi; }

# Regions in report order (a block's UP before its DOWN, sequences as the
# input has them); chr1's site 30791 opens a region whose last site is 31024.
printf 'chr1\t30791\t31025\tUP\t353.625\t1.51122\nchr1\t200\t300\tDOWN\t-2\t0.1\nchr2\t100\t140\tDOWN\t1500.5\t37.5125\nchr10\t5\t9\tUP\t3.5\t0.9\n' > regions.tsv
printf 'chr1\t30791\t0.86296296\t0.26193020\t9.99999496e-01\t1.04154906e-41\t5.04423088e-07\nchr2\t100\t0.1\t0.6\t0.0\t0.75\t0.25\nchr10\t7\t0.5\t0.5\t0.1\t0.3\t0.6\n' > bases.tsv
gzip -c bases.tsv > bases.tsv.gz
fdr_body='chr1	30791	31025	UP	353.625	5	0.8	0.2	0.6	9.5	0	0	posterior
chr1	500	600	UP	NA	3	0.1	0.5	-0.4	4	0.5	0.5	posterior
chr10	5	9	UP	NA	3	0.1	0.5	-0.4	4	0.06	0.05	posterior
chr2	100	140	DOWN	1500.5	3	0.1	0.5	-0.4	4	0.012	0.01	posterior
chr2	300	340	DOWN	NA	3	0.1	0.5	-0.4	NA	NA	NA	posterior'
columns='chrom	start	end	direction	score	sites	level1	level2	difference	statistic	fdr	qvalue	found'
printf '#%s\n%s\n' "$columns" "$fdr_body" > fdr_hash.tsv
printf '%s\n%s\n' "$columns" "$fdr_body" > fdr.tsv
printf 'group\tsample\tfile\ntreated\tT1\tt1.cov.gz\ntreated\tT2\tt2.cov.gz\ncontrol\tC1\tc1.cov.gz\n' > names.tsv

"$tool" regions.tsv bases.tsv.gz out --fdr-report fdr_hash.tsv > stdout.txt
cat > expected.regions.bed <<'END'
chr1	199	299	DOWN	0	.	199	299	0,0,200
chr1	30790	31024	UP	354	.	30790	31024	200,0,0
chr10	4	8	UP	4	.	4	8	200,0,0
chr2	99	139	DOWN	1000	.	99	139	0,0,200
END
cat > expected.posterior.bedGraph <<'END'
chr1	30790	30791	0.999999
chr10	6	7	-0.200000
chr2	99	100	-0.750000
END
# q <= 0.05 by default; score 100 per factor ten below q = 1, q = 0 gives 1000.
cat > expected.calls.bed <<'END'
chr1	30790	31024	UP	1000	.	30790	31024	200,0,0
chr10	4	8	UP	130	.	4	8	200,0,0
chr2	99	139	DOWN	200	.	99	139	0,0,200
END
for f in regions.bed posterior.bedGraph calls.bed; do
  cmp "out.$f" "expected.$f" || fail "out.$f differs"
  LC_ALL=C sort -c -k1,1 -k2,2n "out.$f" || fail "out.$f is not sorted"
done
printf 'wrote out.regions.bed (4 lines)\nwrote out.posterior.bedGraph (3 lines)\nwrote out.calls.bed (3 lines)\n' | cmp - stdout.txt

# A header without '#', a stricter cut-off, the group names, UCSC track lines.
"$tool" regions.tsv bases.tsv named --fdr-report fdr.tsv --max-qvalue 0.01 --samples names.tsv --track-line > /dev/null
cat > expected.named.calls.bed <<'END'
track name="zelvar calls" description="q-value <= 0.01; UP: treated above control; DOWN: control above treated" itemRgb="On"
chr1	30790	31024	treated_above_control	1000	.	30790	31024	200,0,0
chr2	99	139	control_above_treated	200	.	99	139	0,0,200
END
cmp named.calls.bed expected.named.calls.bed || fail "named.calls.bed differs"
head -n 1 named.posterior.bedGraph | grep -qx 'track type=bedGraph name="zelvar P(up) - P(down)" description="1: treated above control, -1: control above treated" viewLimits=-1:1' \
  || fail "bedGraph track line"
sed -n 2p named.regions.bed | grep -qx 'chr1	199	299	control_above_treated	0	.	199	299	0,0,200' || fail "named regions"

# Bad inputs: one clear error each; older tracks stay as they were.
printf 'chr1\t30791\n' > bad.tsv
printf 'chr1\t0\t0.5\t0.5\t0.1\t0.3\t0.6\n' > zero_bases.tsv
sed '2s/\t0.6\t/\tNA\t/' bases.tsv > bad_level.tsv
printf 'chr1\t0\t5\tUP\t3\t0.6\n' > zero_regions.tsv
printf 'group\tsample\tfile\na\tA1\tx\nb\tB1\ty\na\tA2\tz\n' > split.tsv
printf 'chrom\tstart\tend\n' > notfdr.tsv
cp out.regions.bed old.regions.bed
while IFS='|' read -r args message; do
  # shellcheck disable=SC2086
  if "$tool" $args > /dev/null 2> err.txt; then fail "accepted: $args"; fi
  grep -qF "$message" err.txt || { cat err.txt; fail "message for $args"; }
  cmp out.regions.bed old.regions.bed || fail "older track replaced after: $args"
  no_scratch "$args"
done <<'END'
bad.tsv bases.tsv out|error: bad.tsv:1: expected 6 tab-separated fields, found 2
regions.tsv bad.tsv out|error: bad.tsv:1: expected 7 tab-separated fields, found 2
regions.tsv bases.tsv out --fdr-report notfdr.tsv|error: notfdr.tsv:1: not an FDR report header: lacks the column(s) direction
regions.tsv bases.tsv out --samples split.tsv|error: split.tsv:4: the samples of group 'a' are not together
regions.tsv bases.tsv out --samples regions.tsv|error: regions.tsv:1: expected the header group<TAB>sample<TAB>file
regions.tsv bases.tsv out --max-qvalue 2|error: argument --max-qvalue: a q-value is from 0 to 1: '2'
regions.tsv missing.tsv out|error: missing.tsv: No such file or directory
regions.tsv zero_bases.tsv out|error: zero_bases.tsv:1: position 0 has no place in a browser track (positions are 1-based)
regions.tsv bad_level.tsv out|error: bad_level.tsv:2: level of group 2 is not a number: 'NA'
zero_regions.tsv bases.tsv out|error: zero_regions.tsv:1: position 0 has no place
regions.tsv bases.tsv no/such/out|error: no/such/out.regions.bed: cannot create a temporary file in no/such: No such file or directory
END
# Every track against every input, each other and standard output; nothing
# is written when one is refused.
ln -s regions.tsv alias.regions.bed
ln -s twin.regions.bed twin.posterior.bedGraph
mkdir folder.regions.bed
cp regions.tsv regions.before
while IFS='|' read -r prefix redirect message; do
  if [ -n "$redirect" ]; then
    "$tool" regions.tsv bases.tsv "$prefix" >> "$redirect" 2> err.txt && fail "accepted: $prefix >> $redirect"
  else
    "$tool" regions.tsv bases.tsv "$prefix" > /dev/null 2> err.txt && fail "accepted: $prefix"
  fi
  grep -qxF "$message" err.txt || { cat err.txt; fail "message for $prefix"; }
  cmp regions.tsv regions.before || fail "an input changed: $prefix"
  ls twin.regions.bed fresh.* 2>/dev/null && fail "a track was written: $prefix"
  no_scratch "$prefix"
done <<'END'
alias||error: alias.regions.bed names the same file as the input regions.tsv
twin||error: twin.posterior.bedGraph names the same file as the output twin.regions.bed
folder||error: folder.regions.bed: cannot write: Is a directory
fresh|regions.tsv|error: standard output names the same file as the input regions.tsv
END
"$tool" regions.tsv bases.tsv own > own.regions.bed 2> err.txt && fail "a track over standard output"
grep -qxF 'error: standard output names the same file as the output own.regions.bed' err.txt || { cat err.txt; fail "stdout guard"; }
[ ! -s own.regions.bed ] && [ ! -e own.posterior.bedGraph ] || fail "a track was written beside standard output"

# A track the user made read-only is refused and kept (root may write any
# file, so as root this runs as nobody where nobody can reach the tool).
as_user=""
[ "$(id -u)" -ne 0 ] || as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
if $as_user sh -c "[ -x '$tool' ] && [ -r '$tool' ]" 2>/dev/null; then
  mkdir protected
  cp regions.tsv bases.tsv protected/
  printf 'keep\n' > protected/ro.regions.bed
  chmod 444 protected/ro.regions.bed
  [ -z "$as_user" ] || { chown 65534:65534 protected; chmod 711 "$dir"; }
  (cd protected && $as_user "$tool" regions.tsv bases.tsv ro > /dev/null 2> ../err.txt) && fail "a read-only track was replaced"
  grep -qx 'error: ro.regions.bed: cannot write: Permission denied' err.txt || { cat err.txt; fail "read-only message"; }
  [ "$(cat protected/ro.regions.bed)" = keep ] || fail "the read-only track changed"
  (cd protected && no_scratch "read-only"; ! ls ro.posterior.bedGraph 2>/dev/null) || fail "written beside a refused track"
else
  echo "skipped: the read-only case needs an unprivileged user that can run $tool"
fi

# Written through a symlink (the link kept, the file it names replaced); a
# link planted where older versions put their temporary file is not followed;
# a device is written into, never replaced.
mkdir shared
echo old > shared/regions.bed
ln -s shared/regions.bed linked.regions.bed
echo precious > precious.txt
ln -s precious.txt linked.regions.bed.tmp
# Device nodes need root; as a user the link cases run without them.
devices=no
if mknod null c 1 3 2>/dev/null && mknod full c 1 7; then devices=yes; ln -s null linked.posterior.bedGraph
else echo "skipped: the device cases need root (mknod)"; fi
"$tool" regions.tsv bases.tsv linked > /dev/null
[ -L linked.regions.bed ] || fail "the link was replaced"
cmp shared/regions.bed expected.regions.bed || fail "the linked file was not written"
[ "$(cat precious.txt)" = precious ] || fail "a planted link was followed"
no_scratch "links"
if ls -a shared | grep -q '\.tmp$'; then fail "temporary file left beside the linked file"; fi

if [ $devices = yes ]; then
  [ -c null ] || fail "the device was replaced"
  # A full device: the error names the file; nothing else is replaced.
  ln -s full full.posterior.bedGraph
  printf 'older\n' > full.regions.bed
  if "$tool" regions.tsv bases.tsv full > /dev/null 2> err.txt; then fail "a full device was accepted"; fi
  grep -qx 'error: full.posterior.bedGraph: cannot write: No space left on device' err.txt || { cat err.txt; fail "full message"; }
  [ -c full ] && [ "$(cat full.regions.bed)" = older ] || fail "replaced beside a failed write"
  no_scratch "full device"
fi

# A signal while the per-base report is still coming (SIGHUP is a closed
# terminal): the temporary files go, and nothing is put in place.
mkfifo slow.tsv
for sig in TERM HUP; do
  sleep 30 > slow.tsv &
  holder=$!
  "$tool" regions.tsv slow.tsv killed > /dev/null 2> err.txt &
  pid=$!
  i=0
  until [ "$(ls -a | grep -c '^\.killed\..*\.tmp$')" -eq 2 ]; do
    i=$((i + 1)); [ $i -lt 200 ] || fail "the temporary files never appeared"; sleep 0.05
  done
  kill -$sig $pid
  status=0; wait $pid || status=$?
  kill $holder 2>/dev/null || true
  expected=143; [ $sig = TERM ] || expected=129
  [ $status -eq $expected ] || fail "status $status after SIG$sig"
  grep -qx "error: interrupted (SIG$sig)" err.txt || { cat err.txt; fail "interrupt message"; }
  no_scratch "SIG$sig"
  ls killed.* 2>/dev/null && fail "tracks left after SIG$sig"
done
echo ok
