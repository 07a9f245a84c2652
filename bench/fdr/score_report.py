#!/usr/bin/env python3
"""Score an FDR report (and DSS's DMRs) against planted truth, or on a pure null.

For each q-value level, prints the regions kept, the share of them that
are false, and the recall. A call is true when it overlaps a planted
region of the same direction; recall is the share of planted regions hit
by a true call. Without a truth BED every call is false, as on a pure null.
--dss FILE scores a DSS DMR table (columns chr, start, end, diff.Methy by
header name; start and end the first and last CpG) the same way, as one
call set. --stretches BED counts the false calls that overlap a
one-sample stretch of sim.py. The median offset is, over the true calls,
the median of the mean distance in bases of a call's start and end from
those of the planted region it overlaps. With --regions and --input it also prints the
region report's regions per megabase of the input's span. The FDR report
is read by its header's column names, with or without a leading '#'.

usage: score_report.py report.fdr [--truth truth.bed] [--dss dmrs.tsv]
                       [--stretches s.bed] [--regions out.regions --input in.txt]
"""
import argparse

LEVELS = (0.01, 0.05, 0.1, 0.2)


def read_table(path):
    """Rows of a tab-separated file with one header line, as dicts."""
    cols, rows = None, []
    with open(path) as f:
        for line in f:
            fld = line.rstrip("\n").split("\t")
            if cols is None:
                cols = [c.lstrip("#") for c in fld]
                continue
            if fld != [""]:
                rows.append(dict(zip(cols, fld)))
    return rows


def report_calls(path, level):
    """(chrom, start, end, direction) of the FDR report's regions at q <= level."""
    return [(r["chrom"], int(r["start"]), int(r["end"]), r["direction"])
            for r in read_table(path)
            if r["qvalue"] != "NA" and float(r["qvalue"]) <= level]


def dss_calls(path):
    """DSS's DMRs as half-open intervals; UP when group 1 is more methylated."""
    return [(r["chr"], int(r["start"]), int(r["end"]) + 1,
             "UP" if float(r["diff.Methy"]) > 0 else "DOWN") for r in read_table(path)]


def read_bed(path):
    if not path:
        return []
    with open(path) as f:
        return [(x[0], int(x[1]), int(x[2]), x[3])
                for x in (line.rstrip("\n").split("\t") for line in f) if len(x) >= 4]


def overlaps(call, regions):
    c, s, e, d = call
    return [k for k, (rc, rs, re_, rd) in enumerate(regions)
            if rc == c and rd == d and rs < e and s < re_]


def score(calls, truth, stretches=(), offsets=None):
    """calls, false, false on a stretch, recall (None without truth).

    offsets, when a list, gets for each true call the mean distance in bases
    of its start and end from those of the first planted DMR it overlaps."""
    false = on_stretch = 0
    hit = set()
    for call in calls:
        ov = overlaps(call, truth)
        if ov:
            hit.update(ov)
            if offsets is not None:
                t = truth[ov[0]]
                offsets.append((abs(call[1] - t[1]) + abs(call[2] - t[2])) / 2)
            continue
        false += 1
        c, s, e, _ = call
        if any(rc == c and rs < e and s < re_ for rc, rs, re_, _ in stretches):
            on_stretch += 1
    recall = len(hit) / len(truth) if truth else None
    return len(calls), false, on_stretch, recall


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
    ap.add_argument("--dss")
    ap.add_argument("--stretches")
    ap.add_argument("--regions")
    ap.add_argument("--input")
    a = ap.parse_args()
    truth, stretches = read_bed(a.truth), read_bed(a.stretches)
    if a.regions and a.input:
        n = sum(1 for _ in open(a.regions))
        mb = span_mb(a.input)
        print(f"region report: {n} regions over {mb:.2f} Mb = {n / mb:.1f} per Mb")
    print(f"FDR report: {len(read_table(a.report))} regions")
    print(f"{'calls':>10}{'kept':>7}{'true':>7}{'false share':>13}{'recall':>8}"
          f"{'false on a stretch':>20}{'median offset':>15}")
    sets = [(f"q <= {x}", report_calls(a.report, x)) for x in LEVELS]
    if a.dss:
        sets.append(("DSS", dss_calls(a.dss)))
    for name, calls in sets:
        offsets = []
        n, false, on_stretch, recall = score(calls, truth, stretches, offsets)
        share = f"{false / n:.3f}" if n else "-"
        rec = f"{recall:.3f}" if recall is not None else "-"
        off = f"{sorted(offsets)[len(offsets) // 2]:.0f}" if offsets else "-"
        print(f"{name:>10}{n:>7}{n - false:>7}{share:>13}{rec:>8}{on_stretch:>20}{off:>15}")


if __name__ == "__main__":
    main()
