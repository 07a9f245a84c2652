#!/usr/bin/env python3
"""Tables of run_design_bench.sh: one per design set, the targets' ratios after.

For set NAME in OUT, reads the program's FDR reports NAME.plain.fdr and
NAME.design.fdr (and NAME.null.*), DSS's DMRs NAME.dss.tsv (two groups),
NAME.mf.tsv and NAME.mfs.tsv (the design, without and with smoothing), and
the truth SETS/NAME.bed; an analysis whose file is missing is left out, and
a program run that stopped gets its first error line (NAME.design.stderr).
Calls are scored as by score_report.py: true when they overlap a planted
DMR of the same direction; recall is the share of planted DMRs hit.

usage: design_table.py SETS OUT NAME [NAME ...]
"""
import os
import sys

import score_report as sr

LEVELS = (0.01, 0.05, 0.1)
PROGRAM = (("plain", "program, two groups"), ("design", "program, `--design`"))
DSS = (("dss", "DSS, two groups (DMLtest, smoothed)"),
       ("mf", "DSS, design (multiFactor)"),
       ("mfs", "DSS, design (multiFactor, smoothed)"))


def cell(calls, truth):
    n, false, _, recall = sr.score(calls, truth)
    share = f"{100 * false / n:.1f} %" if n else "–"
    return f"{n} / {share} / {recall:.3f}", n, false, recall


def refusal(out, name, arm):
    path = os.path.join(out, f"{name}.{arm}.stderr")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        lines = [x.strip() for x in f if x.strip()]
    return lines[-1] if lines else "stopped"


def table(sets, out, name):
    truth = sr.read_bed(os.path.join(sets, f"{name}.bed"))
    path = lambda stem, ext: os.path.join(out, f"{stem}.{ext}")
    print(f"\n**{name}** ({len(truth)} planted DMRs); calls / false share / recall\n")
    print("| analysis | q ≤ 0.01 | q ≤ 0.05 | q ≤ 0.1 | DSS's call set | null: calls |")
    print("|---|---|---|---|---|---|")
    at05 = {}
    for arm, label in PROGRAM:
        report = path(name, f"{arm}.fdr")
        if not os.path.exists(report):
            why = refusal(out, name, arm)
            if why:
                print(f"| {label} | not run: {why} | | | | |")
            continue
        cells = []
        for q in LEVELS:
            text, n, false, recall = cell(sr.report_calls(report, q), truth)
            cells.append(text)
            if q == 0.05:
                at05[arm] = (n, false, recall)
        null = path(f"{name}.null", f"{arm}.fdr")
        nulls = len(sr.report_calls(null, 0.05)) if os.path.exists(null) else "–"
        print(f"| {label} | {' | '.join(cells)} | | {nulls} (q ≤ 0.05) |")
    for arm, label in DSS:
        dmrs = path(name, f"{arm}.tsv")
        if not os.path.exists(dmrs):
            continue
        text, n, false, recall = cell(sr.dss_calls(dmrs), truth)
        at05[arm] = (n, false, recall)
        null = path(f"{name}.null", f"{arm}.tsv")
        nulls = len(sr.dss_calls(null)) if os.path.exists(null) else "–"
        print(f"| {label} | | | | {text} | {nulls} |")
    targets(at05)


def targets(at05):
    """The targets' ratios at q <= 0.05 against the plain run and the best DSS."""
    dss = [(at05[a][2], label) for a, label in DSS if a in at05]
    best = max(dss) if dss else None
    lines = []
    for arm, label in PROGRAM:
        if arm not in at05:
            continue
        n, false, recall = at05[arm]
        parts = [f"{label}: {false} false of {n} at q ≤ 0.05"]
        if arm == "design" and "plain" in at05:
            plain = at05["plain"][2]
            parts.append(f"recall / two groups {recall / plain:.2f}" if plain
                         else "recall / two groups – (two groups recall 0)")
        if best:
            parts.append(f"recall / best DSS ({best[1]}, {best[0]:.3f}) "
                         + (f"{recall / best[0]:.2f}" if best[0] else "–"))
        lines.append("; ".join(parts))
    if lines:
        print("\n" + "\n".join(f"- {x}" for x in lines))


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__.split("\n\n")[-1].strip())
    sets, out = sys.argv[1], sys.argv[2]
    for name in sys.argv[3:]:
        table(sets, out, name)


if __name__ == "__main__":
    main()
