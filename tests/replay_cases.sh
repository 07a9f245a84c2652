#!/usr/bin/env bash
# Replays the hostile cases of zelvar's inputs, outputs and signals. Every
# case ends with its right output, or with one "error:" line on standard
# error and a non-zero status; and every file of its folder that is not one
# of its outputs (the inputs, reports that must stay, links, devices) is as
# it was: type, mode, link target and checksum are compared before and after.
# Cases marked `nobody` run as user 65534 when the script runs as root (the
# tests run as root on CI), so that file permissions bind; otherwise as the
# user running the script.
#
# Usage: replay_cases.sh ZELVAR DATA_DIR [NAME...]   (names: only those cases)
set -u

zelvar=$1
data=$2
shift 2
only=" $* "

root=$(mktemp -d "${TMPDIR:-/tmp}/zelvar-replay-XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
chmod 755 "$root"
# A copy in the open folder: the build tree may lie where nobody cannot reach.
cp "$zelvar" "$root/zelvar" && chmod 755 "$root/zelvar" || exit 1
Z="$root/zelvar"
failed=0
last_failed=""
ran=0

as_nobody=""
if [ "$(id -u)" = 0 ]; then
  as_nobody="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi

# Every entry of a folder but the named outputs and the case's own files.
snapshot() {
  local dir=$1 outputs=" $2 " path type
  (cd "$dir" && find . -mindepth 1 -printf '%P\t%y\t%m\t%l\n' | LC_ALL=C sort) |
    while IFS=$'\t' read -r path type mode target; do
      case "$path" in case.*) continue ;; esac
      [[ "$outputs" == *" $path "* ]] && continue
      sum=""
      [ "$type" = f ] && sum=unreadable
      [ "$type" = f ] && [ -r "$dir/$path" ] && sum=$(sha256sum "$dir/$path" | cut -d' ' -f1)
      printf '%s %s %s %s %s\n' "$path" "$type" "$mode" "$target" "$sum"
    done
}

fail() {
  echo "FAIL $name: $*"
  [ "$last_failed" = "$name" ] || failed=$((failed + 1))
  last_failed=$name
}

# replay NAME USER OUTPUTS EXPECT SETUP RUN [CHECK]
#   USER     root (whoever runs the script) or nobody
#   OUTPUTS  the files the case may change, create or remove
#   EXPECT   "error: ..." (the one error line, status not 0; alternatives
#            apart by |) or "status N"
#   SETUP    shell text that makes the case's files (in its folder, as root)
#   RUN      the case, run in its folder; $Z is the program
#   CHECK    shell text that must succeed afterwards (case.out, case.err and
#            case.status hold what RUN left)
replay() {
  name=$1
  local user=$2 outputs=$3 expect=$4 setup=$5 run=$6 check=${7:-true}
  [ "$only" != "  " ] && [[ "$only" != *" $name "* ]] && return
  ran=$((ran + 1))
  local dir="$root/$name"
  mkdir "$dir" && chmod 777 "$dir" && cp "$data/two_groups.tsv" "$dir/in.txt" &&
    chmod 644 "$dir/in.txt" || { fail "cannot make its folder"; return; }
  (cd "$dir" && Z=$Z bash -c "$setup") >"$dir/case.setup" 2>&1 || {
    fail "setup failed: $(cat "$dir/case.setup")"
    return
  }
  local before after status
  before=$(snapshot "$dir" "$outputs")
  local prefix=(env)
  # The leak check of a sanitizer build cannot run as another user.
  [ "$user" = nobody ] && prefix=(env ASAN_OPTIONS=detect_leaks=0 $as_nobody)
  (cd "$dir" && Z=$Z "${prefix[@]}" bash -c "$run") \
    >"$dir/case.out" 2>"$dir/case.err"
  status=$?
  echo "$status" >"$dir/case.status"
  after=$(snapshot "$dir" "$outputs")
  [ "$before" = "$after" ] ||
    fail "files that are no outputs changed: $(diff <(echo "$before") <(echo "$after") | tr '\n' ' ')"
  local errors
  errors=$(grep '^error:' "$dir/case.err")
  if [[ "$expect" == error:* ]]; then
    [ "$status" != 0 ] || fail "status 0, expected an error"
    [[ "|$expect|" == *"|$errors|"* ]] || fail "error lines '$errors', expected '$expect'"
  else
    [ "status $status" = "$expect" ] || fail "status $status, expected ${expect#status }"
    [ -z "$errors" ] || fail "unexpected '$errors'"
  fi
  (cd "$dir" && bash -c "$check") || fail "check failed: $check"
}

# Adds $2 to the length field (BSIZE, little-endian at byte 16) of the BGZF
# block that starts at byte $1 of the file $3.
set_bsize='set_bsize() {
  local v=$(( $(od -An -tu2 -j $(($1 + 16)) -N2 "$3") + $2 ))
  printf "\\$(printf %o $((v & 255)))\\$(printf %o $((v >> 8 & 255)))" |
    dd of="$3" bs=1 seek=$(($1 + 16)) conv=notrunc 2>case.dd
}'
bom=$'{ printf \'\\357\\273\\277\'; cat in.txt; } >bom.txt && $Z in.txt p.b p.r >plain.log 2>&1'
fit='$Z --fit-only --write-stats s.stats in.txt >fit.log 2>&1'
# The run waits in the loading on a FIFO that the case holds open.
on_fifo='$Z in.fifo b r >console.txt & pid=$!
exec 3>in.fifo
printf "chr1\t100\t5\t2\t4\t0\n" >&3'
# The run writes its per-base report into a FIFO read a little at a time.
long_input='awk '\''BEGIN { for (b = 0; b < 400; b++) for (s = 0; s < 10; s++)
  printf "chr1\t%d\t5,3,4\t2,1,3\t4,6,1\t0,1,5\n", 100000 * b + 10 * s }'\'' >long.txt && mkfifo bases.fifo'
on_bases_fifo='$Z --nobeta --iteration 0 long.txt bases.fifo regions.txt >console.txt & pid=$!
exec 3<bases.fifo
dd bs=1000 count=1 <&3 >bases.txt 2>case.dd'
whole_lines='[ -s bases.txt ] && [ "$(tail -c 1 bases.txt | od -An -tx1 | tr -d " ")" = 0a ] &&
  { [ ! -s regions.txt ] || [ "$(tail -c 1 regions.txt | od -An -tx1 | tr -d " ")" = 0a ]; } &&
  [ "$(wc -l <bases.txt)" -lt 4000 ]'

# Signals: a closed terminal, two at once, a hangup ignored by nohup, and the
# console text held for a file.
replay sighup-loading root "console.txt" "error: interrupted (SIGHUP); nothing was written" \
  'echo kept >b && mkfifo in.fifo' "$on_fifo"$'\nkill -HUP $pid; wait $pid' \
  '[ "$(cat case.status)" = 129 ] && [ ! -e r ] && grep -qx "loading in.fifo" console.txt'
# Of two signals at once, either may be taken first; the status is its own.
int_or_term='{ grep -q SIGINT case.err && [ "$(cat case.status)" = 130 ]; } ||
  { grep -q SIGTERM case.err && [ "$(cat case.status)" = 143 ]; }'
replay sigint-sigterm-loading root "console.txt" \
  "error: interrupted (SIGINT); nothing was written|error: interrupted (SIGTERM); nothing was written" \
  'echo kept >b && mkfifo in.fifo' "$on_fifo"$'\nkill -INT $pid; kill -TERM $pid 2>case.kill; wait $pid' \
  "$int_or_term"' && grep -qx "loading in.fifo" console.txt'
replay sighup-writing root "bases.txt regions.txt console.txt" \
  "error: interrupted (SIGHUP); the reports are incomplete" \
  "$long_input" "$on_bases_fifo"$'\nkill -HUP $pid\ncat <&3 >>bases.txt\nwait $pid' \
  "[ \"\$(cat case.status)\" = 129 ] && $whole_lines"
replay sigint-sigterm-writing root "bases.txt regions.txt console.txt" \
  "error: interrupted (SIGINT); the reports are incomplete|error: interrupted (SIGTERM); the reports are incomplete" \
  "$long_input" "$on_bases_fifo"$'\nkill -INT $pid; kill -TERM $pid\ncat <&3 >>bases.txt\nwait $pid' \
  "{ $int_or_term; } && $whole_lines"
replay sighup-under-nohup root "b r console.txt" "status 0" \
  'mkfifo in.fifo' $'trap \'\' HUP\n'"$on_fifo"$'\nkill -HUP $pid\nexec 3>&-\nwait $pid' \
  'grep -q "^Zelvar - finished" console.txt'

# Standard output redirected onto a file the run reads or writes.
replay stdout-is-a-report root "" \
  "error: output file b and standard output name the same file; nothing was written" \
  'echo kept >b' '$Z in.txt b r 1<>b'
replay stdout-appends-to-the-input root "" \
  "error: standard output is the input file in.txt; nothing was written" \
  'true' '$Z in.txt b r >>in.txt' '[ ! -e b ] && [ ! -e r ]'
replay stdout-is-the-read-stats-file root "" \
  "error: standard output is the --read-stats file s.stats; nothing was written" \
  "$fit" '$Z --read-stats s.stats in.txt b r >>s.stats'
replay stdout-is-the-write-stats-file root "" \
  "error: --write-stats s.stats and standard output name the same file; nothing was written" \
  "$fit" '$Z --fit-only --write-stats s.stats in.txt 1<>s.stats'
replay stdout-is-the-fdr-report root "" \
  "error: --fdr-report f.tsv and standard output name the same file; nothing was written" \
  'echo kept >f.tsv' '$Z --fdr-report f.tsv --permutations 1 in.txt b r >>f.tsv'

# A byte-order mark: skipped with a warning, the run as without it.
replay bom-plain root "b r" "status 0" "$bom" '$Z bom.txt b r' \
  'cmp b p.b && cmp r p.r &&
   grep -qx "warning: the input file bom.txt begins with a UTF-8 byte-order mark; it was skipped" case.err'
replay bom-gzip-stdin root "b r" "status 0" "$bom" 'gzip -c bom.txt | $Z - b r' \
  'cmp b p.b && cmp r p.r && grep -q "^warning: the input file - begins with a UTF-8 byte-order mark" case.err'
replay bom-bgzip root "b r" "status 0" "$bom && bgzip -c bom.txt >bom.gz" '$Z bom.gz b r' \
  'cmp b p.b && cmp r p.r'

# Damaged compressed input and statistics files.
replay bgzf-length-one-more root "" \
  "error: cannot read input file in.gz: the compressed data are damaged or cut short" \
  "echo kept >b && echo kept >r && bgzip -c in.txt >in.gz && $set_bsize && set_bsize 0 1 in.gz" \
  '$Z in.gz b r'
replay bgzf-length-one-less-stdin root "" \
  "error: cannot read input file -: the compressed data are damaged or cut short" \
  "echo kept >b && bgzip -c in.txt >in.gz && $set_bsize && set_bsize 0 -1 in.gz" \
  '$Z - b r <in.gz'
replay stats-crlf root "" \
  "error: statistics file crlf.stats has CR LF line ends (converted from the file --write-stats wrote?); nothing was written" \
  "$fit && sed 's/\$/\\r/' s.stats >crlf.stats" '$Z --read-stats crlf.stats in.txt b r'
replay stats-cut-in-first-line root "" \
  "error: statistics file cut.stats is truncated (it ends within its first line); nothing was written" \
  "printf zelvar-stat >cut.stats" '$Z --read-stats cut.stats in.txt b r'
replay stats-low-set-short root "" \
  "error: statistics file short.stats, line 18: a group's high and low sets differ in length; nothing was written" \
  "$fit"' && python3 - <<EOF
import zlib
t = open("s.stats").read()
body = t[:t.rindex("crc32 ")].split("\n")
i = body.index("low1 2")
body[i] = "low1 1"
del body[i + 1]
body = "\n".join(body)
open("short.stats", "w").write(body + "crc32 %08x\n" % (zlib.crc32(body.encode()) & 0xffffffff))
EOF' '$Z --read-stats short.stats in.txt b r'

# The usage text under --quiet: shown, without the banner.
replay quiet-usage root "" "status 1" 'true' '$Z --quiet --help' \
  '[ "$(head -n 2 case.out)" = "$(printf "\nUsage:")" ]'

# Permissions, as an unprivileged user.
replay read-only-report nobody "" "error: cannot open output file b: Permission denied" \
  'echo kept >b && chmod 444 b' '$Z in.txt b r' '[ ! -e r ]'
replay unreadable-read-stats nobody "" \
  "error: cannot open statistics file s.stats: Permission denied; nothing was written" \
  "$fit && chmod 000 s.stats" '$Z --read-stats s.stats in.txt b r'
replay report-in-a-closed-folder nobody "" "error: cannot open output file ro/b: Permission denied" \
  'mkdir ro && chmod 555 ro' '$Z in.txt ro/b ro/r'
replay stdout-is-a-report-as-nobody nobody "" \
  "error: output file b and standard output name the same file; nothing was written" \
  'echo kept >b && chmod 666 b' '$Z in.txt b r >>b'

if [ "$ran" = 0 ]; then
  echo "no case named:$only"
  exit 1
fi
echo "$ran cases, $failed failed"
[ "$failed" = 0 ]
