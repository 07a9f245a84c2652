#!/usr/bin/env python3
"""An FDR report on real data against a peer's DMRs (no truth).

usage: peer_overlap.py REPORT.fdr PEER.tsv [--level 0.05] [--top 10]

Prints the regions at q <= LEVEL, how many of the peer's DMRs (a DSS table:
chr, start, end, diff.Methy by header name; start and end the first and
last CpG) they overlap, in either direction and in the peer's direction,
each peer DMR with the smallest q-value among the report's regions that
overlap it, and the TOP regions of highest statistic with --region
arguments for zelvar-plot.
"""
import argparse

from score_report import dss_calls, read_table


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("report")
    ap.add_argument("peer")
    ap.add_argument("--level", type=float, default=0.05)
    ap.add_argument("--top", type=int, default=10)
    a = ap.parse_args()
    rows = read_table(a.report)
    for r in rows:
        r["s"], r["e"] = int(r["start"]), int(r["end"])
        r["q"] = float(r["qvalue"]) if r["qvalue"] != "NA" else 1.0
    kept = [r for r in rows if r["q"] <= a.level]
    peer = dss_calls(a.peer)

    def over(p, pool, same):
        c, s, e, d = p
        return [r for r in pool if r["chrom"] == c and r["s"] < e and s < r["e"]
                and (not same or r["direction"] == d)]

    hit_any = sum(1 for p in peer if over(p, kept, False))
    hit_same = sum(1 for p in peer if over(p, kept, True))
    print(f"FDR report: {len(rows)} regions; {len(kept)} at q <= {a.level}")
    print(f"peer DMRs: {len(peer)}; overlapped by a region at q <= {a.level}: {hit_any}, "
          f"in the peer's direction: {hit_same}")
    print("\npeer DMR\tdirection\tregions overlapping\tsmallest q (same direction)")
    for p in peer:
        ov = over(p, rows, True)
        q = f"{min(r['q'] for r in ov):.4g}" if ov else "-"
        print(f"{p[0]}:{p[1]}-{p[2]}\t{p[3]}\t{len(over(p, rows, False))}\t{q}")
    top = sorted(rows, key=lambda r: -float(r["statistic"]))[:a.top]
    print(f"\nstrongest {len(top)} by statistic:")
    print("region\tdirection\tsites\tdifference\tstatistic\tqvalue\tpeer DMR")
    for r in top:
        peer_hit = any(p[0] == r["chrom"] and p[1] < r["e"] and r["s"] < p[2] for p in peer)
        print(f"{r['chrom']}:{r['start']}-{r['end']}\t{r['direction']}\t{r['sites']}\t"
              f"{r['difference']}\t{r['statistic']}\t{r['qvalue']}\t{'yes' if peer_hit else 'no'}")
    print("\nzelvar-plot region arguments: "
          + " ".join(f"--region {r['chrom']}:{r['start']}-{r['end']}" for r in top))


if __name__ == "__main__":
    main()
