#!/usr/bin/env python3
"""Plant DMRs of known position, length and effect into group 1.

Reads a 2-group input (comma-separated samples), picks non-overlapping runs
of consecutive sites on one sequence, and redraws group 1's methylated reads
at those sites from Binomial(total, level +- effect), where level is the
site's pooled methylated fraction over all samples. The direction is drawn
at random, except that a region whose mean level leaves no room for the
effect upwards loses methylation in group 1 (DOWN), and one with no room
downwards gains it (UP). The truth is written as BED: chrom, first position, last position
+ 1, direction, effect, number of sites.

usage: plant.py [--seed N] [--count N] input.txt planted.txt truth.bed
"""
import argparse
import numpy as np


def read(path):
    rows = []
    with open(path) as f:
        for line in f:
            fld = line.split()
            rows.append([fld[0], int(fld[1])] +
                        [[float(x) for x in v.split(",")] for v in fld[2:6]])
    return rows


def fmt(v):
    return ",".join(str(int(x)) if float(x).is_integer() else repr(x) for x in v)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--count", type=int, default=500)
    ap.add_argument("--min-sites", type=int, default=3)
    ap.add_argument("--max-sites", type=int, default=40)
    ap.add_argument("--max-span", type=int, default=3000)
    ap.add_argument("--effect", type=float, nargs=2, default=[0.2, 0.5])
    ap.add_argument("input")
    ap.add_argument("output")
    ap.add_argument("truth")
    a = ap.parse_args()
    rng = np.random.default_rng(a.seed)
    rows = read(a.input)
    n = len(rows)
    taken = np.zeros(n, dtype=bool)
    truth = []
    tries = 0
    while len(truth) < a.count and tries < 100 * a.count:
        tries += 1
        k = int(rng.integers(a.min_sites, a.max_sites + 1))
        s = int(rng.integers(0, n - k))
        e = s + k  # sites s .. e-1
        # keep a margin of 20 sites to the next planted region
        lo, hi = max(0, s - 20), min(n, e + 20)
        if taken[lo:hi].any():
            continue
        if rows[s][0] != rows[e - 1][0] or rows[e - 1][1] - rows[s][1] > a.max_span:
            continue
        levels = []
        for r in rows[s:e]:
            m = sum(r[2]) + sum(r[4])
            t = m + sum(r[3]) + sum(r[5])
            levels.append(m / t if t > 0 else 0.5)
        effect = float(rng.uniform(*a.effect))
        mean = float(np.mean(levels))
        up = bool(rng.integers(0, 2))
        if mean + effect > 1.0:
            up = False
        elif mean - effect < 0.0:
            up = True
        for r, lv in zip(rows[s:e], levels):
            p = min(1.0, lv + effect) if up else max(0.0, lv - effect)
            tot = np.array(r[2]) + np.array(r[3])
            m = rng.binomial(np.round(tot).astype(np.int64), p)
            r[2] = list(m)
            r[3] = list(np.round(tot).astype(np.int64) - m)
        taken[s:e] = True
        truth.append((rows[s][0], rows[s][1], rows[e - 1][1] + 1,
                      "UP" if up else "DOWN", effect, k))
    with open(a.output, "w") as out:
        for r in rows:
            out.write(f"{r[0]} {r[1]} {fmt(r[2])} {fmt(r[3])} {fmt(r[4])} {fmt(r[5])}\n")
    truth.sort(key=lambda t: t[1])
    with open(a.truth, "w") as out:
        for t in truth:
            out.write(f"{t[0]}\t{t[1]}\t{t[2]}\t{t[3]}\t{t[4]:.3f}\t{t[5]}\n")


if __name__ == "__main__":
    main()
