#!/usr/bin/env python3
"""Simulate an input with a design: paired samples, a batch or an age covariate.

usage: sim_design.py --design paired|batch|age [--pairs P] [--groups 3v3]
                     [--sites N] [--seed N] [...] REAL.txt PREFIX

Writes, from the positions and coverage of REAL.txt (any six-field input;
sites one base apart, the two strands of one CpG, merged first):

  PREFIX.txt           the input: planted DMRs on top of the design's effects
  PREFIX.null.txt      the same design's effects, no DMR (reads drawn anew)
  PREFIX.bed           the truth: chrom, first position, last position + 1,
                       direction, effect, sites (evaluate.py, score_report.py)
  PREFIX.design.tsv    the design file: group, sample and the design's column
  PREFIX.nuisance.bed  where the design's effects are (not truth): chrom,
                       first position, last position + 1, kind, effect or
                       slope, sites, the per-sample shifts

Levels as in sim.py: a site's mean mu is the pooled fraction of it and up
to 2 neighbours on each side within 200 bases, in [0.01, 0.99]; each
sample's level is Beta with mean m and variance m (1 - m) phi, phi =
--phi * exp(N(0, --phi-spread^2)) per site, at most 0.5 (the same phi in
both files); methylated reads ~ Binomial(coverage, level), the coverage of
real sample j mod S. A planted DMR moves group 1's mean by +-effect; the
design's effect is then added to each sample's mean, kept in [0.01, 0.99].

Designs (--stretches N runs of --stretch-sites sites, placed apart from one
another but free to overlap DMRs):

  paired  P subjects (--pairs), group 1's sample k and group 2's sample k
          are subject k; in each stretch every subject draws an offset
          N(0, --subject-sd^2) that both of its samples take. Design
          column: pair.
  batch   batch A holds --batch-share of group 1 and --batch-share-2 of
          group 2 (rounded to the nearest, halves up; each batch needs a sample in the
          design); in each stretch batch B's samples are shifted by
          +-U(--batch-effect). Design column: batch (A or B).
  age     ages drawn uniformly from --age1 for group 1 and --age2 for
          group 2, whole years; in each stretch the mean moves by slope *
          (age - the samples' mean age), slope +-U(--age-slope) per year.
          Design column: age.

Standard library only; the same arguments give the same bytes.
"""
import argparse
import math
import random
import sys

from sim import add_site_and_dmr_args, binomial, mean_levels, read_real

LO, HI = 0.01, 0.99


def clip(x):
    return min(HI, max(LO, x))


def place(rng, sites, count, lengths, max_span, margin, what):
    """Non-overlapping runs of consecutive sites of one sequence; (start, end) pairs."""
    taken = [False] * len(sites)
    runs, tries, n = [], 0, len(sites)
    while len(runs) < count and tries < 200 * count:
        tries += 1
        k = rng.randint(*lengths)
        if n - k <= 0:
            break
        s = rng.randrange(0, n - k)
        e = s + k
        if any(taken[max(0, s - margin):min(n, e + margin)]):
            continue
        if sites[s][0] != sites[e - 1][0] or sites[e - 1][1] - sites[s][1] > max_span:
            continue
        for i in range(s, e):
            taken[i] = True
        runs.append((s, e))
    if len(runs) < count:
        print(f"sim_design.py: placed {len(runs)} of {count} {what}", file=sys.stderr)
    return sorted(runs)


def parse_groups(text):
    try:
        k1, k2 = (int(x) for x in text.lower().split("v"))
    except ValueError:
        raise SystemExit(f"sim_design.py: --groups must be like 3v3, not {text}")
    if k1 < 1 or k2 < 1:
        raise SystemExit("sim_design.py: each group needs a sample")
    return k1, k2


def samples_of(a):
    """(k1, k2, design header, one design row per sample, the design's values)."""
    if a.design == "paired":
        if a.pairs < 2:
            raise SystemExit("sim_design.py: --pairs must be at least 2")
        k1 = k2 = a.pairs
        values = [f"subject{j % k1 + 1}" for j in range(2 * k1)]
        return k1, k2, "pair", values
    k1, k2 = parse_groups(a.groups)
    if a.design == "batch":
        in_a = [min(k1, max(0, math.floor(a.batch_share * k1 + 0.5))),
                min(k2, max(0, math.floor(a.batch_share_2 * k2 + 0.5)))]
        if in_a[0] + in_a[1] in (0, k1 + k2):
            raise SystemExit("sim_design.py: both batches need a sample")
        values = ["A" if j < in_a[0] else "B" for j in range(k1)]
        values += ["A" if j < in_a[1] else "B" for j in range(k2)]
        return k1, k2, "batch", values
    ages = random.Random(f"ages {a.seed}")
    values = [ages.randint(*a.age1) for _ in range(k1)] + [ages.randint(*a.age2) for _ in range(k2)]
    return k1, k2, "age", values


def design_effects(rng, a, sites, values, k1):
    """Each stretch's per-sample shifts: (start, end, kind, size, [shift per sample])."""
    ns = len(values)
    runs = place(rng, sites, a.stretches, a.stretch_sites, a.max_span, a.stretch_margin,
                 f"{a.design} stretches")
    effects = []
    for s, e in runs:
        if a.design == "paired":
            offset = [rng.gauss(0.0, a.subject_sd) for _ in range(k1)]
            shifts = [offset[j % k1] for j in range(ns)]
            effects.append((s, e, "subject", a.subject_sd, shifts))
        elif a.design == "batch":
            d = rng.uniform(*a.batch_effect) * (1 if rng.random() < 0.5 else -1)
            effects.append((s, e, "batch", d, [d if v == "B" else 0.0 for v in values]))
        else:
            slope = rng.uniform(*a.age_slope) * (1 if rng.random() < 0.5 else -1)
            centre = sum(values) / ns
            effects.append((s, e, "age", slope, [slope * (v - centre) for v in values]))
    return effects


def plant_dmrs(rng, a, sites, mus):
    """Planted runs (start, end, up, effect) and group 1's mean at each of their sites."""
    runs = place(rng, sites, a.dmrs, (a.min_sites, a.max_sites), a.max_span, a.margin, "DMRs")
    truth, group1 = [], {}
    for s, e in runs:
        effect = rng.uniform(*(a.small_effect if rng.random() < a.small_share else a.effect))
        mean = sum(mus[s:e]) / (e - s)
        up = rng.random() < 0.5
        if mean + effect > 1.0:
            up = False
        elif mean - effect < 0.0:
            up = True
        d = effect if up else -effect
        for i in range(s, e):
            group1[i] = clip(mus[i] + d)
        truth.append((s, e, up, effect))
    return truth, group1


def means(mus, group1, effects, k1, ns):
    """Each site's mean per sample: the DMR's group 1 mean, then the design's shift."""
    table = [[mu] * ns for mu in mus]
    for i, m in group1.items():
        table[i][:k1] = [m] * k1
    for s, e, _, _, shifts in effects:
        for i in range(s, e):
            table[i] = [clip(m + d) for m, d in zip(table[i], shifts)]
    return table


def write_input(path, sites, table, phis, rng, k1):
    nreal = len(sites[0][2])
    with open(path, "w") as out:
        for (chrom, pos, counts), row, phi in zip(sites, table, phis):
            ms, us = [], []
            for j, mu in enumerate(row):
                m0, u0 = counts[j % nreal]
                cov = m0 + u0
                level = mu
                if phi > 0:
                    w = 1.0 / phi - 1.0
                    level = rng.betavariate(mu * w, (1.0 - mu) * w)
                m = binomial(rng, cov, level)
                ms.append(str(m))
                us.append(str(cov - m))
            out.write(f"{chrom} {pos} {','.join(ms[:k1])} {','.join(us[:k1])} "
                      f"{','.join(ms[k1:])} {','.join(us[k1:])}\n")


def write_design(path, column, values, k1):
    with open(path, "w") as out:
        out.write(f"group\tsample\t{column}\n")
        for j, v in enumerate(values):
            group, k = ("group1", j + 1) if j < k1 else ("group2", j - k1 + 1)
            out.write(f"{group}\t{group}_{k}\t{v}\n")


def write_truth(path, sites, truth):
    with open(path, "w") as out:
        for s, e, up, effect in truth:
            out.write(f"{sites[s][0]}\t{sites[s][1]}\t{sites[e - 1][1] + 1}\t"
                      f"{'UP' if up else 'DOWN'}\t{effect:.3f}\t{e - s}\n")


def write_effects(path, sites, effects):
    with open(path, "w") as out:
        for s, e, kind, size, shifts in effects:
            out.write(f"{sites[s][0]}\t{sites[s][1]}\t{sites[e - 1][1] + 1}\t{kind}\t{size:.4f}\t"
                      f"{e - s}\t{','.join(f'{d:.3f}' for d in shifts)}\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--design", choices=("paired", "batch", "age"), required=True)
    ap.add_argument("--pairs", type=int, default=4)
    ap.add_argument("--groups", default="3v3")
    add_site_and_dmr_args(ap)
    ap.add_argument("--stretches", type=int, default=1000)
    ap.add_argument("--stretch-sites", type=int, nargs=2, default=[3, 40])
    ap.add_argument("--stretch-margin", type=int, default=2)
    ap.add_argument("--subject-sd", type=float, default=0.25)
    ap.add_argument("--batch-share", type=float, default=2 / 3)
    ap.add_argument("--batch-share-2", type=float, default=1 / 3)
    ap.add_argument("--batch-effect", type=float, nargs=2, default=[0.15, 0.35])
    ap.add_argument("--age1", type=int, nargs=2, default=[35, 75])
    ap.add_argument("--age2", type=int, nargs=2, default=[30, 70])
    ap.add_argument("--age-slope", type=float, nargs=2, default=[0.003, 0.008])
    ap.add_argument("real")
    ap.add_argument("prefix")
    a = ap.parse_args()
    k1, k2, column, values = samples_of(a)
    ns = k1 + k2
    sites = read_real(a.real)
    if a.sites > 0:
        sites = sites[:a.sites]
    mus = mean_levels(sites)
    rng = random.Random(a.seed)
    truth, group1 = plant_dmrs(rng, a, sites, mus)
    effects = design_effects(rng, a, sites, values, k1)
    phis = [min(0.5, a.phi * math.exp(rng.gauss(0.0, a.phi_spread))) if a.phi > 0 else 0.0
            for _ in sites]
    write_input(a.prefix + ".txt", sites, means(mus, group1, effects, k1, ns), phis,
                random.Random(f"reads {a.seed}"), k1)
    write_input(a.prefix + ".null.txt", sites, means(mus, {}, effects, k1, ns), phis,
                random.Random(f"null reads {a.seed}"), k1)
    write_truth(a.prefix + ".bed", sites, truth)
    write_design(a.prefix + ".design.tsv", column, values, k1)
    write_effects(a.prefix + ".nuisance.bed", sites, effects)


if __name__ == "__main__":
    main()
