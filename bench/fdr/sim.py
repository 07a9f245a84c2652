#!/usr/bin/env python3
"""Simulate a K1 v K2 input with biological variation on real positions and coverage.

usage: sim.py [--design 3v3] [--sites N] [--seed N] [--phi F] [--phi-spread F]
              [--dmrs N] [--stretches N] [--stretch-bed FILE] [...]
              REAL.txt OUT.txt TRUTH.bed

REAL.txt is any six-field input (one or more samples per group). Sites one
base apart (the two strands of one CpG) are merged first, as the model
rejects a block holding such a pair; --sites N keeps the first N sites
after that (0: all). For every kept site:

- coverage: simulated sample j (group 1's first, then group 2's) takes the
  reads of real sample j mod S at that site (S real samples, group 1's
  first), so coverage and its gaps are real;
- mean level mu: the pooled methylated fraction of the site and of up to 2
  neighbours on each side within 200 bases, (M + 0.5) / (T + 1), kept in
  [0.01, 0.99]; both groups share it outside planted DMRs;
- dispersion phi = --phi * exp(N(0, --phi-spread^2)), at most 0.5, one per
  site; each sample's level is Beta with mean mu and variance
  mu (1 - mu) phi, i.e. a + b = 1 / phi - 1 (--phi 0: the level is mu,
  only read sampling remains);
- methylated reads ~ Binomial(coverage, level).

Planted DMRs (--dmrs N, the truth): runs of --min-sites to --max-sites
consecutive sites spanning at most --max-span bases, --margin sites apart
at least; group 1's mean is mu + effect (UP) or mu - effect (DOWN), kept in
[0.01, 0.99]; a --small-share of them take an effect drawn uniformly from
--small-effect, the rest from --effect. The direction is drawn at random,
except that a run whose mean leaves no room upwards goes DOWN and one with
no room downwards goes UP. One-sample stretches (--stretches N, not truth):
placed the same way, one sample drawn from all samples has its own mean
shifted by an effect from --stretch-effect. The truth is BED: chrom, first
position, last position + 1, direction, effect, sites; --stretch-bed writes
the stretches the same way with the sample's number (from 0) appended.

Depths (--depth-ratio R, --depth-factors F1,F2,...): each simulated
sample's coverage is the real one times its factor, rounded to the nearest
integer. --depth-ratio R gives group 1 the factor 2R / (R + 1) and group 2
2 / (R + 1), so that group 1 is R times as deep as group 2 and the mean
depth is kept; --depth-factors gives one factor per simulated sample
(group 1's first), taken in turn when fewer. Without either, the coverage
is the real one and no draw changes.

Uncovered cells (--uncovered F): once a site's reads are drawn, each
sample has no reads there (written 0 and 0, which the loader drops) with
probability F, at least one sample of each group kept; drawn from a
generator of their own, so the reads that stay are those of F = 0.

Standard library only; the same arguments give the same bytes.
"""
import argparse
import math
import random
import sys

LO, HI = 0.01, 0.99


def read_real(path):
    """Sites as (chrom, pos, [(m, u) per sample]), strand pairs merged."""
    sites = []
    with open(path) as f:
        for line in f:
            fld = line.split()
            if len(fld) != 6:
                raise SystemExit(f"{path}: expected six fields: {line.strip()}")
            m = [int(float(x)) for x in fld[2].split(",") + fld[4].split(",")]
            u = [int(float(x)) for x in fld[3].split(",") + fld[5].split(",")]
            pos = int(fld[1])
            if sites and sites[-1][0] == fld[0] and pos == sites[-1][1] + 1:
                prev = sites[-1][2]
                sites[-1] = (fld[0], sites[-1][1],
                             [(a + c, b + d) for (a, b), (c, d) in zip(prev, zip(m, u))])
                continue
            sites.append((fld[0], pos, list(zip(m, u))))
    if not sites:
        raise SystemExit(f"{path}: no sites")
    return sites


def mean_levels(sites):
    mus = []
    n = len(sites)
    for i, (chrom, pos, counts) in enumerate(sites):
        mm = tt = 0
        for j in range(max(0, i - 2), min(n, i + 3)):
            c, p, cj = sites[j]
            if c != chrom or abs(p - pos) > 200:
                continue
            mm += sum(a for a, _ in cj)
            tt += sum(a + b for a, b in cj)
        mus.append(min(HI, max(LO, (mm + 0.5) / (tt + 1))))
    return mus


def binomial(rng, n, p):
    """Binomial(n, p) by inversion, in chunks of 500 so that q^n stays normal."""
    if n <= 0 or p <= 0.0:
        return 0
    if p >= 1.0:
        return n
    if p > 0.5:
        return n - binomial(rng, n, 1.0 - p)
    q = 1.0 - p
    r = p / q
    total = 0
    while n > 0:
        c = min(n, 500)
        f = q ** c
        u = rng.random()
        k = 0
        while u > f and k < c:
            u -= f
            k += 1
            f *= r * (c - k + 1) / k
        total += k
        n -= c
    return total


def place(rng, sites, taken, count, a, what):
    """Non-overlapping runs of consecutive sites; returns (start, end) index pairs."""
    runs, tries, n = [], 0, len(sites)
    while len(runs) < count and tries < 200 * count:
        tries += 1
        k = rng.randint(a.min_sites, a.max_sites)
        if n - k <= 0:
            break
        s = rng.randrange(0, n - k)
        e = s + k
        lo, hi = max(0, s - a.margin), min(n, e + a.margin)
        if any(taken[lo:hi]):
            continue
        if sites[s][0] != sites[e - 1][0] or sites[e - 1][1] - sites[s][1] > a.max_span:
            continue
        for i in range(s, e):
            taken[i] = True
        runs.append((s, e))
    if len(runs) < count:
        print(f"sim.py: placed {len(runs)} of {count} {what}", file=sys.stderr)
    return runs


def shift(rng, mus, s, e, effect):
    """Direction (True = up) and the shifted means of sites s .. e-1."""
    mean = sum(mus[s:e]) / (e - s)
    up = rng.random() < 0.5
    if mean + effect > 1.0:
        up = False
    elif mean - effect < 0.0:
        up = True
    d = effect if up else -effect
    return up, [min(HI, max(LO, mu + d)) for mu in mus[s:e]]


def parse_design(text):
    try:
        k1, k2 = (int(x) for x in text.lower().split("v"))
    except ValueError:
        raise SystemExit(f"sim.py: design must be like 3v3, not {text}")
    if k1 < 1 or k2 < 1:
        raise SystemExit("sim.py: each group needs a sample")
    return k1, k2


def add_site_and_dmr_args(ap):
    """The options of the sites, their dispersion and the planted DMRs."""
    ap.add_argument("--sites", type=int, default=0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--phi", type=float, default=0.05)
    ap.add_argument("--phi-spread", type=float, default=1.5)
    ap.add_argument("--dmrs", type=int, default=300)
    ap.add_argument("--min-sites", type=int, default=3)
    ap.add_argument("--max-sites", type=int, default=40)
    ap.add_argument("--max-span", type=int, default=3000)
    ap.add_argument("--margin", type=int, default=20)
    ap.add_argument("--effect", type=float, nargs=2, default=[0.2, 0.5])
    ap.add_argument("--small-share", type=float, default=0.5)
    ap.add_argument("--small-effect", type=float, nargs=2, default=[0.1, 0.2])


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--design", default="3v3")
    add_site_and_dmr_args(ap)
    ap.add_argument("--stretches", type=int, default=100)
    ap.add_argument("--stretch-effect", type=float, nargs=2, default=[0.2, 0.5])
    ap.add_argument("--stretch-bed")
    ap.add_argument("--uncovered", type=float, default=0.0)
    ap.add_argument("--depth-ratio", type=float, default=0.0)
    ap.add_argument("--depth-factors", default="")
    ap.add_argument("real")
    ap.add_argument("output")
    ap.add_argument("truth")
    a = ap.parse_args()
    k1, k2 = parse_design(a.design)
    rng = random.Random(a.seed)
    sites = read_real(a.real)
    if a.sites > 0:
        sites = sites[:a.sites]
    n, nreal, ns = len(sites), len(sites[0][2]), k1 + k2
    mus = mean_levels(sites)
    factors = depth_factors(a, k1, k2)
    # per-site and per-sample means; DMRs change group 1, stretches one sample
    mean = [[mu] * ns for mu in mus]
    taken = [False] * n
    truth = []
    for s, e in place(rng, sites, taken, a.dmrs, a, "DMRs"):
        effect = rng.uniform(*(a.small_effect if rng.random() < a.small_share else a.effect))
        up, new = shift(rng, mus, s, e, effect)
        for i, v in zip(range(s, e), new):
            mean[i][:k1] = [v] * k1
        truth.append((s, e, up, effect, ""))
    stretches = []
    for s, e in place(rng, sites, taken, a.stretches, a, "one-sample stretches"):
        sample = rng.randrange(ns)
        effect = rng.uniform(*a.stretch_effect)
        up, new = shift(rng, mus, s, e, effect)
        for i, v in zip(range(s, e), new):
            mean[i][sample] = v
        stretches.append((s, e, up, effect, f"\t{sample}"))
    holes = random.Random(f"uncovered {a.seed}")
    with open(a.output, "w") as out:
        for i, (chrom, pos, counts) in enumerate(sites):
            phi = 0.0
            if a.phi > 0:
                phi = min(0.5, a.phi * math.exp(rng.gauss(0.0, a.phi_spread)))
            ms, us = [], []
            for j in range(ns):
                m0, u0 = counts[j % nreal]
                cov = m0 + u0
                if factors:
                    cov = int(cov * factors[j] + 0.5)
                mu = mean[i][j]
                level = mu
                if phi > 0:
                    w = 1.0 / phi - 1.0
                    level = rng.betavariate(mu * w, (1.0 - mu) * w)
                m = binomial(rng, cov, level)
                ms.append(str(m))
                us.append(str(cov - m))
            if a.uncovered > 0:
                uncover(holes, a.uncovered, ms, us, k1)
            out.write(f"{chrom} {pos} {','.join(ms[:k1])} {','.join(us[:k1])} "
                      f"{','.join(ms[k1:])} {','.join(us[k1:])}\n")
    write_bed(a.truth, sites, truth)
    if a.stretch_bed:
        write_bed(a.stretch_bed, sites, stretches)


def depth_factors(a, k1, k2):
    """Each simulated sample's coverage factor, or [] to keep the real coverage."""
    if a.depth_ratio and a.depth_factors:
        raise SystemExit("sim.py: give --depth-ratio or --depth-factors, not both")
    if a.depth_ratio:
        if not a.depth_ratio > 0:
            raise SystemExit("sim.py: --depth-ratio must be positive")
        r = a.depth_ratio
        return [2 * r / (r + 1)] * k1 + [2 / (r + 1)] * k2
    if not a.depth_factors:
        return []
    try:
        f = [float(x) for x in a.depth_factors.split(",")]
    except ValueError:
        raise SystemExit(f"sim.py: --depth-factors must be numbers, not {a.depth_factors}")
    if not f or min(f) < 0:
        raise SystemExit("sim.py: --depth-factors must not be negative")
    return [f[j % len(f)] for j in range(k1 + k2)]


def uncover(rng, share, ms, us, k1):
    """Each sample's reads dropped with probability share, one per group kept."""
    for first, last in ((0, k1), (k1, len(ms))):
        drop = [rng.random() < share for _ in range(first, last)]
        if all(drop):
            drop[rng.randrange(last - first)] = False
        for j, d in zip(range(first, last), drop):
            if d:
                ms[j] = us[j] = "0"


def write_bed(path, sites, runs):
    with open(path, "w") as out:
        for s, e, up, effect, extra in sorted(runs):
            out.write(f"{sites[s][0]}\t{sites[s][1]}\t{sites[e - 1][1] + 1}\t"
                      f"{'UP' if up else 'DOWN'}\t{effect:.3f}\t{e - s}{extra}\n")


if __name__ == "__main__":
    main()
