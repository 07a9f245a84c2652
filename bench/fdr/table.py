#!/usr/bin/env python3
"""One markdown table for one design directory of run_designs.sh.

usage: table.py DIR [TITLE]

DIR holds, for each data set KIND among planted, dense, plain and null,
KIND.fdr (the FDR report), KIND.bed (the truth), KIND.stretches.bed (the
one-sample stretches), KIND.dss.tsv (DSS's DMRs) and KIND.time (the
program's wall and CPU seconds and peak KB); missing files leave their cells
empty. Rows: the FDR report at q <= 0.01, 0.05 and 0.1, and DSS's default
call set. Columns per data set: calls, share false and recall; on null data
the calls (all false), and in brackets how many of them overlap a
one-sample stretch.
"""
import os
import sys

from score_report import dss_calls, read_bed, report_calls, score

KINDS = [("planted", "planted"), ("dense", "DMR-dense"),
         ("plain", "no biological variation"), ("null", "null")]
LEVELS = (0.01, 0.05, 0.1)


def cells(kind, calls, truth, stretches):
    if calls is None:
        return ["", "", ""] if kind != "null" else [""]
    n, false, on_stretch, recall = score(calls, truth, stretches)
    if kind == "null":
        return [f"{n} ({on_stretch})"]
    share = f"{false / n:.3f}" if n else "-"
    return [str(n), share, f"{recall:.3f}"]


def main():
    d = sys.argv[1]
    title = sys.argv[2] if len(sys.argv) > 2 else os.path.basename(os.path.normpath(d))
    kinds = [(k, name) for k, name in KINDS if os.path.exists(os.path.join(d, k + ".txt"))]
    head, dmrs, runs = ["call set"], [], []
    for k, name in kinds:
        path = os.path.join(d, k)
        if k == "null":
            head.append(f"{name}: calls (on a stretch)")
        else:
            head += [f"{name}: calls", "false", "recall"]
            if os.path.exists(path + ".bed"):
                dmrs.append(f"{name} {len(read_bed(path + '.bed'))}")
        if os.path.exists(path + ".time"):
            wall, cpu, kb = open(path + ".time").read().split()[:3]
            runs.append(f"{name} {float(wall):.0f} s, {float(cpu):.0f} s CPU, "
                        f"{int(kb) / 1024:.0f} MiB")
    rows = []
    for level in LEVELS + ("DSS",):
        row = [f"q ≤ {level}" if level != "DSS" else "DSS (default)"]
        for k, _ in kinds:
            path = os.path.join(d, k)
            truth, stretches = read_bed(path + ".bed"), read_bed(path + ".stretches.bed")
            calls = None
            if level == "DSS":
                if os.path.exists(path + ".dss.tsv"):
                    calls = dss_calls(path + ".dss.tsv")
            elif os.path.exists(path + ".fdr"):
                calls = report_calls(path + ".fdr", level)
            row += cells(k, calls, truth, stretches)
        rows.append(row)
    print(f"### {title}\n")
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for row in rows:
        print("| " + " | ".join(row) + " |")
    if dmrs:
        print("\nPlanted DMRs: " + ", ".join(dmrs) + ".")
    if runs:
        print("Program runs (wall, CPU, peak memory): " + "; ".join(runs) + ".")
    print()


if __name__ == "__main__":
    main()
