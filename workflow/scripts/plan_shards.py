#!/usr/bin/env python3
"""Groups the input's sequences into shards of balanced numbers of sites.

Reads the sequence list of a statistics file (the runs of consecutive sites
on one sequence, in input order) and writes, for at most SHARDS shards,
OUTDIR/shard_NNNN.names with one sequence name per line, and OUTDIR/plan.tsv.
Every one of the SHARDS names files is written, so that the workflow knows
its jobs before the plan is made; those left over when the input has fewer
groups of sequences are empty and not in plan.tsv (names files of an earlier
plan with more shards are removed). Each shard holds consecutive runs, so the shards' reports concatenated in
shard order are in input order. A sequence whose runs are not together in
the input keeps everything between its first and last run in one shard.

usage: plan_shards.py STATISTICS_FILE SHARDS OUTDIR
"""
import glob
import os
import sys


def read_sequence_runs(path):
    """The (name, sites) runs recorded in a statistics file."""
    with open(path) as f:
        lines = f.read().split("\n")
    for i, line in enumerate(lines):
        if line.startswith("sequences "):
            count = int(line.split()[1])
            runs = []
            for entry in lines[i + 1 : i + 1 + count]:
                name, sites = entry.split("\t")
                runs.append((name, int(sites)))
            if len(runs) != count:
                sys.exit(f"error: {path}: the sequence list is cut short")
            return runs
    sys.exit(f"error: {path} holds no sequence list; is it a Zelvar statistics file?")


def units_of(runs):
    """Consecutive runs that must stay together: (names, sites) in order."""
    last = {name: i for i, (name, _) in enumerate(runs)}
    units, names, sites, end = [], [], 0, -1
    for i, (name, n) in enumerate(runs):
        if name not in names:
            names.append(name)
        sites += n
        end = max(end, last[name])
        if i == end:
            units.append((names, sites))
            names, sites = [], 0
    return units


def shards_needed(units, capacity):
    count, load = 0, None
    for _, sites in units:
        if load is None or load + sites > capacity:
            count, load = count + 1, sites
        else:
            load += sites
    return count


def partition(units, shards):
    """Consecutive groups of units, at most `shards`, minimising the largest."""
    if not units:
        return []
    lo, hi = max(s for _, s in units), sum(s for _, s in units)
    while lo < hi:
        mid = (lo + hi) // 2
        if shards_needed(units, mid) <= shards:
            hi = mid
        else:
            lo = mid + 1
    groups, load = [], None
    for unit in units:
        if load is None or load + unit[1] > lo:
            groups.append([])
            load = 0
        groups[-1].append(unit)
        load += unit[1]
    return groups


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    stats_path, shards, outdir = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if shards < 1:
        sys.exit("error: the number of shards must be at least 1")
    groups = partition(units_of(read_sequence_runs(stats_path)), shards)
    os.makedirs(outdir, exist_ok=True)
    wanted = {f"shard_{k:04d}.names" for k in range(1, shards + 1)}
    for old in glob.glob(os.path.join(outdir, "shard_*.names")):
        if os.path.basename(old) not in wanted:
            os.remove(old)
    for k in range(len(groups) + 1, shards + 1):
        open(os.path.join(outdir, f"shard_{k:04d}.names"), "w").close()
    with open(os.path.join(outdir, "plan.tsv"), "w") as plan:
        plan.write("#shard\tsequences\tsites\tfirst\tlast\n")
        for k, group in enumerate(groups, start=1):
            shard = f"shard_{k:04d}"
            names = [name for unit_names, _ in group for name in unit_names]
            sites = sum(s for _, s in group)
            with open(os.path.join(outdir, shard + ".names"), "w") as f:
                f.write("".join(name + "\n" for name in names))
            plan.write(f"{shard}\t{len(names)}\t{sites}\t{names[0]}\t{names[-1]}\n")


if __name__ == "__main__":
    main()
