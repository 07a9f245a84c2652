#!/usr/bin/env python3
"""Calibration of the FDR report per design, over the seed sets of run_designs.sh.

usage: calibration.py [--dss DIR] [--plot PNG] [--title T] OUTDIR

OUTDIR is run_designs.sh's output: one folder per design, each seed set in
the folder itself (set 0) or in its sN/ subfolder. For every design and
data set (planted: biological variation; plain: read sampling only) it
prints the observed share of false calls at q <= 0.01, 0.05, 0.1 and 0.2,
the calls and recall at q <= 0.05, the recall of the short strong DMRs
(at most SHORT sites, effect at least STRONG) at q <= 0.05, and DSS's
default call set beside on the same files; and for the null set the calls
at q <= 0.05 and DSS's. Every figure is the mean over the seed sets found
(a set without calls counts 0 false). --dss DIR takes DSS's DMRs
(KIND.dss.tsv) from another output folder of the same data sets, so that
DSS runs once for several builds. --plot draws q against the observed
false share, one line per design, for both kinds of data set (matplotlib).
"""
import argparse
import glob
import os
import statistics

from score_report import dss_calls, read_bed, report_calls, score

LEVELS = (0.01, 0.05, 0.1, 0.2)
CURVE = [0.005 * k for k in range(1, 41)]
SHORT, STRONG = 8, 0.3
KINDS = (("planted", "biological variation"), ("plain", "read sampling only"))


def seed_dirs(design_dir):
    dirs = [design_dir] + sorted(glob.glob(os.path.join(design_dir, "s[0-9]*")))
    return [d for d in dirs if os.path.exists(os.path.join(d, "null.txt"))
            or os.path.exists(os.path.join(d, "planted.txt"))]


def dss_path(d, kind, out, dss_root):
    if dss_root:
        d = os.path.join(dss_root, os.path.relpath(d, out))
    p = os.path.join(d, kind + ".dss.tsv")
    return p if os.path.exists(p) else None


def short_strong(truth_path):
    with open(truth_path) as f:
        rows = [line.rstrip("\n").split("\t") for line in f]
    return [(r[0], int(r[1]), int(r[2]), r[3]) for r in rows
            if len(r) >= 6 and int(r[5]) <= SHORT and float(r[4]) >= STRONG]


def false_share(calls, truth):
    n, false, _, recall = score(calls, truth)
    return (false / n if n else 0.0), n, recall


def kind_figures(dirs, kind, out, dss_root):
    """Mean figures over the seed sets that hold this kind of data set."""
    rows = []
    for d in dirs:
        fdr = os.path.join(d, kind + ".fdr")
        if not os.path.exists(fdr):
            continue
        truth = read_bed(os.path.join(d, kind + ".bed"))
        strong = short_strong(os.path.join(d, kind + ".bed"))
        r = {"false": [false_share(report_calls(fdr, q), truth)[0] for q in LEVELS],
             "curve": [false_share(report_calls(fdr, q), truth)[0] for q in CURVE]}
        calls = report_calls(fdr, 0.05)
        _, r["calls"], r["recall"] = false_share(calls, truth)
        r["strong"] = score(calls, strong)[3] if strong else None
        dss = dss_path(d, kind, out, dss_root)
        if dss:
            dcalls = dss_calls(dss)
            r["dss_false"], r["dss_calls"], r["dss_recall"] = false_share(dcalls, truth)
            r["dss_strong"] = score(dcalls, strong)[3] if strong else None
        rows.append(r)
    if not rows:
        return None
    mean = {"sets": len(rows)}
    for key in rows[0]:
        vals = [r[key] for r in rows if key in r and r[key] is not None]
        if not vals:
            continue
        if isinstance(vals[0], list):
            mean[key] = [statistics.mean(v) for v in zip(*vals)]
        else:
            mean[key] = statistics.mean(vals)
    return mean


def null_figures(dirs, out, dss_root):
    own, dss = [], []
    for d in dirs:
        fdr = os.path.join(d, "null.fdr")
        if os.path.exists(fdr):
            own.append(len(report_calls(fdr, 0.05)))
        p = dss_path(d, "null", out, dss_root)
        if p:
            dss.append(len(dss_calls(p)))
    return own, dss


def pct(x):
    return f"{100 * x:.1f}"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--dss")
    ap.add_argument("--plot")
    ap.add_argument("--title", default="")
    ap.add_argument("out")
    a = ap.parse_args()
    designs = sorted(d for d in os.listdir(a.out) if os.path.isdir(os.path.join(a.out, d)))
    lines = {}
    print("| design | data | sets | % false at q ≤ 0.01 / 0.05 / 0.1 / 0.2 | calls q ≤ 0.05 | "
          "recall | short strong recall | DSS % false | DSS calls | DSS recall | "
          "DSS short strong | recall / DSS |")
    print("|" + "---|" * 12)
    for design in designs:
        dirs = seed_dirs(os.path.join(a.out, design))
        if not dirs:
            continue
        for kind, name in KINDS:
            m = kind_figures(dirs, kind, a.out, a.dss)
            if m is None:
                continue
            lines[(design, kind)] = m["curve"]
            fs = " / ".join(pct(x) for x in m["false"])
            dss = [pct(m["dss_false"]), f"{m['dss_calls']:.0f}", f"{m['dss_recall']:.3f}",
                   f"{m['dss_strong']:.3f}" if "dss_strong" in m else "",
                   f"{m['recall'] / m['dss_recall']:.2f}" if m.get("dss_recall") else ""] \
                if "dss_false" in m else ["", "", "", "", ""]
            strong = f"{m['strong']:.3f}" if "strong" in m else ""
            print(f"| {design} | {name} | {m['sets']} | {fs} | {m['calls']:.0f} | "
                  f"{m['recall']:.3f} | {strong} | " + " | ".join(dss) + " |")
        own, dss = null_figures(dirs, a.out, a.dss)
        if own:
            d = "" if not dss else ", ".join(str(x) for x in dss)
            print(f"| {design} | null | {len(own)} | calls at q ≤ 0.05: "
                  f"{', '.join(str(x) for x in own)} | | | | | {d} | | | |")
    if a.plot:
        plot(lines, a.plot, a.title)


def plot(lines, path, title):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, axes = plt.subplots(1, 2, figsize=(11, 5), sharey=True)
    top = max([0.3] + [max(c) for c in lines.values()])
    for ax, (kind, name) in zip(axes, KINDS):
        names = sorted({d for d, _ in lines})
        for (design, k), curve in sorted(lines.items()):
            if k == kind:
                ax.plot(CURVE, curve, label=design, linewidth=1.2,
                        color=plt.cm.tab20(names.index(design) % 20))
        ax.plot([0, 0.2], [0, 0.2], color="black", linestyle="--", linewidth=0.8,
                label="q = share false")
        ax.set_title(name)
        ax.set_xlabel("q-value threshold")
        ax.set_xlim(0, 0.2)
        ax.set_ylim(0, min(0.6, top * 1.05))
        ax.legend(fontsize=7)
    axes[0].set_ylabel("observed share of false calls (mean over seeds)")
    if title:
        fig.suptitle(title)
    fig.tight_layout()
    fig.savefig(path, dpi=110)


if __name__ == "__main__":
    main()
