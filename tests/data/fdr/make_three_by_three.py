#!/usr/bin/env python3
"""Writes three_by_three.tsv: 3 v 3 samples, three blocks of 80 sites, about
12 reads per sample and site, with group 1 gaining methylation at 16 sites
of block 1 (UP) and losing it at 16 sites of block 3 (DOWN)."""
import random

rng = random.Random(12)
lines = []
for block, start in enumerate((10000, 60000, 110000)):
    pos = start
    for k in range(80):
        pos += rng.randint(15, 80)
        base = 0.35 + 0.3 * rng.random()
        g1 = base
        if block == 0 and 30 <= k < 46:
            g1 = 0.95
        if block == 2 and 40 <= k < 56:
            g1 = 0.05
        fields = []
        for level in (g1, base):
            meth, unmeth = [], []
            for s in range(3):
                n = rng.randint(6, 18)
                m = sum(rng.random() < level for _ in range(n))
                meth.append(str(m))
                unmeth.append(str(n - m))
            fields += [",".join(meth), ",".join(unmeth)]
        lines.append(f"chr7\t{pos}\t" + "\t".join(fields))
with open("three_by_three.tsv", "w") as out:
    out.write("\n".join(lines) + "\n")
