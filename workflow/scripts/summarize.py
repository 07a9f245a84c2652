#!/usr/bin/env python3
"""Summary of a sharded run: per shard its sequences and sites (from the
plan) and what its reports hold, then the totals.

usage: summarize.py PLAN_DIR PARTS_DIR OUTPUT
"""
import os
import sys


def report_counts(bases_path, regions_path):
    with open(bases_path) as f:
        bases = sum(1 for _ in f)
    up = down = 0
    with open(regions_path) as f:
        for line in f:
            kind = line.split("\t")[3]
            up += kind == "UP"
            down += kind == "DOWN"
    return bases, up, down


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    plan_dir, parts_dir, output = sys.argv[1:]
    rows = []
    with open(os.path.join(plan_dir, "plan.tsv")) as plan:
        for line in plan:
            if line.startswith("#"):
                continue
            shard, sequences, sites = line.rstrip("\n").split("\t")[:3]
            counts = report_counts(
                os.path.join(parts_dir, shard + ".bases"),
                os.path.join(parts_dir, shard + ".regions"),
            )
            rows.append((shard, int(sequences), int(sites)) + counts)
    total = ("total",) + tuple(sum(r[i] for r in rows) for i in range(1, 6))
    with open(output, "w") as out:
        # A header line without '#', which R, pandas and the rest take for names.
        out.write("shard\tsequences\tsites\tbase_lines\tup_regions\tdown_regions\n")
        for row in rows + [total]:
            out.write("\t".join(str(v) for v in row) + "\n")


if __name__ == "__main__":
    main()
