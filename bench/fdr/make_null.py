#!/usr/bin/env python3
"""Make a 2 v 2 null from a 1 v 1 input of two technical replicates.

Each replicate's methylated and unmethylated reads at a site are split
binomially (p = 1/2) into two halves, a and b, with a fixed seed. Group 1
holds half a of both replicates, group 2 half b, so every difference between
the groups is sampling noise. Sites one base apart (the two strands of one
CpG listed separately) are merged into the first one, as the model rejects
a block holding such a pair:

    chrom pos  m1a,m2a u1a,u2a  m1b,m2b u1b,u2b

With --parts K (K > 2) each replicate is split into K parts instead
(binomially, part by part), giving K v K samples: the 2K parts in the order
r1p1, r2p1, r1p2, r2p2, ..., the first K of them group 1.

usage: make_null.py [--seed N] [--parts K] input.txt null.txt
"""
import argparse
import numpy as np


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--seed", type=int, default=20261222)
    ap.add_argument("--parts", type=int, default=2)
    ap.add_argument("input")
    ap.add_argument("output")
    a = ap.parse_args()
    rng = np.random.default_rng(a.seed)
    names, pos, counts = [], [], []
    with open(a.input) as f:
        for line in f:
            fld = line.split()
            if len(fld) != 6 or "," in "".join(fld[2:]):
                raise SystemExit(f"{a.input}: expected one sample per group: {line.strip()}")
            c = [int(float(x)) for x in fld[2:]]
            if names and names[-1] == fld[0] and int(fld[1]) == int(pos[-1]) + 1:
                counts[-1] = [x + y for x, y in zip(counts[-1], c)]
                continue
            names.append(fld[0])
            pos.append(fld[1])
            counts.append(c)
    c = np.array(counts, dtype=np.int64)  # m1 u1 m2 u2
    if a.parts > 2:
        write_parts(a.output, names, pos, c, a.parts, rng)
        return
    half_a = rng.binomial(c, 0.5)
    half_b = c - half_a
    with open(a.output, "w") as out:
        for i in range(len(names)):
            ra, rb = half_a[i], half_b[i]
            out.write(f"{names[i]} {pos[i]} {ra[0]},{ra[2]} {ra[1]},{ra[3]} "
                      f"{rb[0]},{rb[2]} {rb[1]},{rb[3]}\n")


def write_parts(path, names, pos, c, k, rng):
    parts, rest = [], c.copy()
    for p in range(k - 1):
        take = rng.binomial(rest, 1.0 / (k - p))
        parts.append(take)
        rest = rest - take
    parts.append(rest)
    # samples r1p1, r2p1, r1p2, ...: (m, u) columns of replicate r in part p
    samples = [(p, r) for p in range(k) for r in range(2)]
    g1, g2 = samples[:k], samples[k:]
    with open(path, "w") as out:
        for i in range(len(names)):
            def lists(group):
                m = ",".join(str(parts[p][i][2 * r]) for p, r in group)
                u = ",".join(str(parts[p][i][2 * r + 1]) for p, r in group)
                return m + " " + u
            out.write(f"{names[i]} {pos[i]} {lists(g1)} {lists(g2)}\n")


if __name__ == "__main__":
    main()
