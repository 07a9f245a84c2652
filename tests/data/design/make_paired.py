#!/usr/bin/env python3
"""Writes paired.tsv: 4 pairs (each subject's two samples, group 1's first in
both groups' lists), three blocks of 60 sites, about 30 reads per sample and
site. Each subject's level sits far from the others' all along (-0.25 to
+0.25 around the site's level); group 1 gains 0.15 over its own subject at
24 sites of block 2, so that only an analysis that pairs the samples tells
the gain from the subjects' spread. Also two_by_two.tsv: the first two
samples of each group."""
import random

rng = random.Random(30)
subject = (-0.25, -0.08, 0.08, 0.25)
lines = []
for block, start in enumerate((10000, 60000, 110000)):
    pos = start
    for k in range(60):
        pos += rng.randint(15, 80)
        base = 0.4 + 0.2 * rng.random()
        gain = 0.15 if block == 1 and 18 <= k < 42 else 0.0
        fields = []
        for shift in (gain, 0.0):
            meth, unmeth = [], []
            for offset in subject:
                level = min(0.98, max(0.02, base + offset + shift))
                n = rng.randint(22, 38)
                m = sum(rng.random() < level for _ in range(n))
                meth.append(str(m))
                unmeth.append(str(n - m))
            fields += [",".join(meth), ",".join(unmeth)]
        lines.append(f"chr3\t{pos}\t" + "\t".join(fields))
with open("paired.tsv", "w") as out:
    out.write("\n".join(lines) + "\n")
# The first two samples of each group, for designs too small for a null.
with open("two_by_two.tsv", "w") as out:
    for line in lines:
        f = line.split("\t")
        out.write("\t".join(f[:2] + [",".join(x.split(",")[:2]) for x in f[2:]]) + "\n")
