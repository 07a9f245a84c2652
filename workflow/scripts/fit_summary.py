#!/usr/bin/env python3
"""The summary of a fit for its log, from the statistics file it wrote: the
sites and sequences fitted on, then each group's beta mixture as the console
lists it (weight, a and b of every high and every low component).

usage: fit_summary.py STATISTICS_FILE
"""
import sys


def read_items(path):
    """Key -> value of the one-value lines, and set name -> [(w, a, b)]."""
    with open(path) as f:
        lines = f.read().split("\n")
    values, sets, runs = {}, {}, []
    i = 0
    while i < len(lines):
        key, _, rest = lines[i].partition(" ")
        if key in ("high1", "low1", "high2", "low2"):
            count = int(rest)
            sets[key] = [tuple(float.fromhex(x) for x in line.split()) for line in lines[i + 1 : i + 1 + count]]
            i += count
        elif key == "sequences":
            count = int(rest)
            runs = [line.split("\t")[0] for line in lines[i + 1 : i + 1 + count]]
            i += count
        elif rest:
            values[key] = rest
        i += 1
    return values, sets, runs


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    path = sys.argv[1]
    try:
        values, sets, runs = read_items(path)
        sites = int(values["sites"])
    except (OSError, KeyError, ValueError) as e:
        sys.exit(f"error: fit_summary.py: {path}: not a readable statistics file ({e})")
    names = len(set(runs))
    print(f"fit: {sites} sites on {names} sequence{'s' if names != 1 else ''}; statistics written to {path}")
    for group in (1, 2):
        entries = [(kind, w, a, b) for kind in ("high", "low") for w, a, b in sets.get(f"{kind}{group}", [])]
        if not entries:
            print(f"fit: group {group}: no beta mixture (--nobeta)")
            continue
        print(f"fit: group {group}: beta mixture (weight, a, b):")
        for kind, w, a, b in entries:
            print(f"{kind}\t{w:g}\t{a:g}\t{b:g}")


if __name__ == "__main__":
    main()
