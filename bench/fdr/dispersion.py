#!/usr/bin/env python3
"""Between-sample spread within the groups of an input, for choosing sim.py's --phi.

usage: dispersion.py INPUT.txt [--min-reads 20]

For each group with two samples or more at each site where the first two
samples have at least --min-reads reads each and the group's pooled level
p lies within [0.05, 0.95], the moment estimate of the beta-binomial
dispersion from those two samples' fractions f1, f2 with reads n1, n2:

    ((f1 - f2)^2 / (p (1 - p)) - (1/n1 + 1/n2)) / (2 - (1/n1 + 1/n2))

(0 on average when the samples differ by read sampling alone). Prints the
number of estimates, their mean and their 25, 50, 75 and 90 % points.
"""
import argparse


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("input")
    ap.add_argument("--min-reads", type=int, default=20)
    a = ap.parse_args()
    vals = []
    with open(a.input) as f:
        for line in f:
            fld = line.split()
            for gm, gu in ((fld[2], fld[3]), (fld[4], fld[5])):
                m = [int(float(x)) for x in gm.split(",")][:2]
                u = [int(float(x)) for x in gu.split(",")][:2]
                if len(m) < 2:
                    continue
                n = [x + y for x, y in zip(m, u)]
                if min(n) < a.min_reads:
                    continue
                p = sum(m) / sum(n)
                if not 0.05 <= p <= 0.95:
                    continue
                b = 1 / n[0] + 1 / n[1]
                d2 = (m[0] / n[0] - m[1] / n[1]) ** 2
                vals.append((d2 / (p * (1 - p)) - b) / (2 - b))
    if not vals:
        raise SystemExit(f"{a.input}: no group with two samples of {a.min_reads} reads")
    vals.sort()
    k = len(vals)
    points = " ".join(f"{vals[int(q * k)]:.3f}" for q in (0.25, 0.5, 0.75, 0.9))
    print(f"{k} estimates, mean {sum(vals) / k:.3f}, 25/50/75/90 %: {points}")


if __name__ == "__main__":
    main()
