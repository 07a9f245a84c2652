#!/usr/bin/env bash
# Makes the 29-million-site input of the whole-genome benchmark from the WGBS
# chromosome (one sample per group): every sample's reads are dealt one by
# one to two samples with probability 1/2 each (awk's generator, seed 22),
# giving 2 against 2 samples, and the split chromosome is written on 64
# sequences chr22_1 .. chr22_64. The same bytes on every call.
#
#   bash bench/make_wgbs64.sh WGBS_FILE OUT_FILE
set -euo pipefail
wgbs=$1
out=$2
awk -v seed=22 '
  BEGIN { srand(seed) }
  function deal(n,    k, a) { a = 0; for (k = 0; k < n; ++k) if (rand() < 0.5) ++a; half = a; return n - a }
  {
    m1 = deal($3); m1b = half; u1 = deal($4); u1b = half
    m2 = deal($5); m2b = half; u2 = deal($6); u2b = half
    print $2 "\t" m1 "," m1b "\t" u1 "," u1b "\t" m2 "," m2b "\t" u2 "," u2b
  }' "$wgbs" > "$out.split"
for i in $(seq 1 64); do
  sed "s/^/chr22_$i\t/" "$out.split"
done > "$out.partial"
rm -f "$out.split"
mv "$out.partial" "$out"
