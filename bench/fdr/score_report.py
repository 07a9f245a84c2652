#!/usr/bin/env python3
"""Score an FDR report against planted truth, or on a pure null.

For each q-value level, prints the regions kept, the share of them that
overlap a planted region of the same direction (realised true share), and
the recall (planted regions hit by a kept true region). Without a truth
BED every region is false, as on a pure null. With --regions and --input
it also prints the region report's regions per megabase of the input's span.

usage: score_report.py report.fdr [--truth truth.bed] [--regions out.regions --input in.txt]
"""
import argparse


def read_report(path):
    cols, rows = None, []
    with open(path) as f:
        for line in f:
            fld = line.rstrip("\n").split("\t")
            if cols is None:  # the header line (with a leading '#' in older reports)
                cols = [c.lstrip("#") for c in fld]
                continue
            rows.append(dict(zip(cols, fld)))
    return rows


def span_mb(path):
    first, last, chrom = {}, {}, []
    with open(path) as f:
        for line in f:
            fld = line.split()
            if len(fld) < 2:
                continue
            c, p = fld[0], int(fld[1])
            if c not in first:
                first[c] = p
                chrom.append(c)
            last[c] = p
    return sum(last[c] - first[c] for c in chrom) / 1e6


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("report")
    ap.add_argument("--truth")
    ap.add_argument("--regions")
    ap.add_argument("--input")
    a = ap.parse_args()
    rows = read_report(a.report)
    truth = []
    if a.truth:
        with open(a.truth) as f:
            for line in f:
                fld = line.split("\t")
                truth.append((fld[0], int(fld[1]), int(fld[2]), fld[3]))
    if a.regions and a.input:
        n = sum(1 for _ in open(a.regions))
        mb = span_mb(a.input)
        print(f"region report: {n} regions over {mb:.2f} Mb = {n / mb:.1f} per Mb")
    print(f"FDR report: {len(rows)} regions")
    print(f"{'q <=':>6}{'kept':>7}{'true':>7}{'false share':>13}{'recall':>8}")
    for level in (0.01, 0.05, 0.1, 0.2):
        kept = [r for r in rows if r["qvalue"] != "NA" and float(r["qvalue"]) <= level]
        true, hit = 0, set()
        for r in kept:
            s, e = int(r["start"]), int(r["end"])
            ov = [k for k, (c, ts, te, d) in enumerate(truth)
                  if c == r["chrom"] and d == r["direction"] and ts < e and s < te]
            if ov:
                true += 1
                hit.update(ov)
        share = f"{(len(kept) - true) / len(kept):.3f}" if kept else "-"
        recall = f"{len(hit) / len(truth):.3f}" if truth else "-"
        print(f"{level:>6}{len(kept):>7}{true:>7}{share:>13}{recall:>8}")


if __name__ == "__main__":
    main()
