#!/usr/bin/env python3
"""Histogram of the per-site p-values of a site report (--site-report).

    pvalue_histogram.py REPORT [--bins 20] [--t-df N] [--png FILE]

REPORT is the site report, plain or BGZF (.gz); its columns are read by
the header's names, and sites whose p-value is NA are left out. With
--t-df N the p-values are taken again from the statistic column, two-sided
under Student's t with N degrees of freedom instead of the report's. Prints
one line per bin (its range, count, share and a bar scaled to the share a
uniform distribution gives every bin), then the shares below 0.01 and
0.05. Python 3, standard library only; --png draws the bars with
matplotlib when it is installed.
"""
import argparse
import gzip
import math
import sys


def continued_fraction(a, b, x):
    """The continued fraction of the incomplete beta function (Lentz)."""
    tiny = 1e-300
    c, d = 1.0, 1 - (a + b) * x / (a + 1)
    d = 1 / (d if abs(d) > tiny else tiny)
    h = d
    for m in range(1, 500):
        for num in (m * (b - m) * x / ((a + 2 * m - 1) * (a + 2 * m)),
                    -(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 2 * m + 1))):
            d = 1 + num * d
            d = 1 / (d if abs(d) > tiny else tiny)
            c = 1 + num / c
            c = c if abs(c) > tiny else tiny
            h *= d * c
        if abs(d * c - 1) < 1e-14:
            break
    return h


def incomplete_beta(a, b, x):
    if x <= 0:
        return 0.0
    if x >= 1:
        return 1.0
    front = math.exp(math.lgamma(a + b) - math.lgamma(a) - math.lgamma(b) + a * math.log(x) +
                     b * math.log(1 - x))
    if x < (a + 1) / (a + b + 2):
        return front * continued_fraction(a, b, x) / a
    return 1 - front * continued_fraction(b, a, 1 - x) / b


def t_pvalue(t, df):
    """Two-sided p-value of t under Student's t with df degrees of freedom."""
    return incomplete_beta(df / 2, 0.5, df / (df + t * t))


def read_pvalues(path, t_df=None):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt") as f:
        header = f.readline().rstrip("\n").split("\t")
        if "pvalue" not in header:
            raise SystemExit(f"pvalue_histogram.py: {path} has no pvalue column")
        col = header.index("pvalue")
        stat = header.index("statistic")
        values, missing = [], 0
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[col] == "NA":
                missing += 1
            elif t_df:
                values.append(t_pvalue(abs(float(fields[stat])), t_df))
            else:
                values.append(float(fields[col]))
    return values, missing


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("report")
    ap.add_argument("--bins", type=int, default=20)
    ap.add_argument("--t-df", type=float)
    ap.add_argument("--png")
    a = ap.parse_args()
    p, missing = read_pvalues(a.report, a.t_df)
    if not p:
        raise SystemExit(f"pvalue_histogram.py: {a.report} has no p-value")
    counts = [0] * a.bins
    for v in p:
        counts[min(int(v * a.bins), a.bins - 1)] += 1
    n = len(p)
    print(f"{n} sites with a p-value, {missing} NA")
    print("bin\tcount\tshare\t(uniform: #### = 1 bin's share)")
    for i, c in enumerate(counts):
        share = c / n
        bar = "#" * round(4 * share * a.bins)
        print(f"{i / a.bins:.2f}-{(i + 1) / a.bins:.2f}\t{c}\t{share:.4f}\t{bar}")
    for cut in (0.01, 0.05):
        print(f"share below {cut}: {sum(v < cut for v in p) / n:.4f}")
    if a.png:
        try:
            import matplotlib
            matplotlib.use("Agg")
            import matplotlib.pyplot as plt
        except ImportError:
            print("pvalue_histogram.py: matplotlib is not installed; no picture", file=sys.stderr)
            return
        fig, ax = plt.subplots(figsize=(5, 3))
        ax.bar([i / a.bins for i in range(a.bins)], [c / n for c in counts], width=1 / a.bins,
               align="edge", edgecolor="white")
        ax.axhline(1 / a.bins, color="black", linewidth=0.8, linestyle="--")
        ax.set_xlabel("per-site p-value")
        ax.set_ylabel("share of sites")
        fig.tight_layout()
        fig.savefig(a.png, dpi=120)


if __name__ == "__main__":
    main()
